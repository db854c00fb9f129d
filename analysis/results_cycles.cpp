#include "analysis/results_reader.h"

#include <new>
#include <ostream>
#include <string>

#include "analysis/results_text.h"
#include "ui/text_scanner.h"

namespace zel {

namespace {

struct OnOffChannel {
  bool on_read = false, channel_read = false;
  long long on = -1, channel = -1;
};

// "%*s %d %u": the on/off value and the channel of a record line.
OnOffChannel on_off_channel(TextScanner& scan) {
  OnOffChannel r;
  scan.skip_word();
  r.on_read = scan.integer(r.on);
  r.channel_read = r.on_read && scan.integer(r.channel);
  return r;
}

bool valid_channel(const OnOffChannel& oc) {
  return oc.channel_read && oc.channel >= 0 && oc.channel < NUM_CHAN;
}

// The number right after the first "cap" of the line.
void read_capacity(std::string_view text, float& target) {
  std::size_t p = text.find("cap");
  if (p == std::string_view::npos) return;
  TextScanner scan(text.substr(p + 3));
  scan.floating(target);
}

void mark(ParsedCycle& c, bool read, std::uint8_t bit) {
  if (read) c.seen |= bit;
}

// The start (on) or end of a phase: its reading count and its time.
void phase_time(ResultsData& r, ParsedCycle& c, TextScanner& scan, bool on, std::int64_t& readings,
                std::int32_t& start, std::int32_t& end, std::uint8_t start_bit,
                std::uint8_t end_bit) {
  if (on) {
    readings = -r.reading_counter;
    mark(c, scan.integer(start), start_bit);
  } else {
    readings += r.reading_counter;
    mark(c, scan.integer(end), end_bit);
  }
}

int discharge_line(ResultsData& r, std::string_view text) {
  TextScanner scan(text);
  OnOffChannel oc = on_off_channel(scan);
  if (!valid_channel(oc)) {
    r.err() << "\n*ERROR* bad discharge channel data.\n" << std::flush;
    return READ_REPORTED;
  }
  ChannelBlock& b = r.channels[static_cast<std::size_t>(oc.channel)];
  if (oc.on == 1) {
    bool made = b.cycle_count < MAX_CYCLES;
    if (made) {
      try {
        ParsedCycle cycle;
        cycle.number = static_cast<std::uint16_t>(b.cycle_count + 1);
        b.cycles.push_back(cycle);
        ++b.cycle_count;
      } catch (const std::bad_alloc&) {
        made = false;
      }
    }
    if (!made) {
      // An error that ends the reading: on the error stream, which
      // scripts read (the dialogue shows it as well).
      r.err() << "Insufficient memory to process the result data.\n"
              << b.cycle_count << " cycles successfully created.\n" << std::flush;
      return READ_REPORTED;
    }
  } else if (oc.on == 0) {
    // The end of a discharge that never began.
    if (b.cycles.empty()) return READ_CORRUPT;
  } else {
    r.err() << "\n*ERROR* bad discharge on/off data.\n" << std::flush;
    return READ_REPORTED;
  }
  ParsedCycle& c = b.cycles.back();
  phase_time(r, c, scan, oc.on == 1, c.discharge_readings, c.discharge_start, c.discharge_end,
             ParsedCycle::DISCHARGE_START, ParsedCycle::DISCHARGE_END);
  read_capacity(text, c.discharge_capacity);
  return READ_GO_ON;
}

int charge_line(ResultsData& r, std::string_view word, std::string_view text) {
  TextScanner scan(text);
  OnOffChannel oc = on_off_channel(scan);
  if (!oc.on_read || (oc.on != 0 && oc.on != 1)) {
    r.err() << "\n*ERROR* bad charge on/off data.\n" << std::flush;
    return READ_REPORTED;
  }
  if (!valid_channel(oc)) {
    r.err() << "\n*ERROR* bad charge channel data.\n" << std::flush;
    return READ_REPORTED;
  }
  bool on = oc.on == 1;
  ChannelBlock& b = r.channels[static_cast<std::size_t>(oc.channel)];
  // A test without cycles trickles from its start: no discharge comes first.
  if (word == "*charge_trickle") {
    std::size_t i = on ? 1 : 0;
    if (on) b.trickle_readings = -r.reading_counter;
    else b.trickle_readings += r.reading_counter;
    if (scan.integer(b.trickle_time[i])) b.trickle_seen[i] = true;
    return READ_GO_ON;
  }
  if (b.cycles.empty()) {
    r.err() << "\n*ERROR* Charge before discharge -- unable to proceed.\n" << std::flush;
    return READ_REPORTED;
  }
  ParsedCycle& c = b.cycles.back();
  if (word == "*charge_quick") {
    phase_time(r, c, scan, on, c.quick_readings, c.quick_start, c.quick_end,
               ParsedCycle::QUICK_START, ParsedCycle::QUICK_END);
  } else if (word == "*charge_standard") {
    phase_time(r, c, scan, on, c.standard_readings, c.standard_start, c.standard_end,
               ParsedCycle::STANDARD_START, ParsedCycle::STANDARD_END);
    read_capacity(text, c.charge_capacity);
  } else {
    r.out() << "Bad charge type: " << text << '\n' << std::flush;
  }
  return READ_GO_ON;
}

// A phase the file never ended (a test that stopped early) ends with the
// last reading; one it never began starts there too.
void fill_phase(ParsedCycle& c, std::int32_t last_time, std::int64_t counter,
                std::int64_t& readings, std::int32_t& start, std::int32_t& end,
                std::uint8_t start_bit, std::uint8_t end_bit) {
  if (!(c.seen & end_bit)) {
    if (c.seen & start_bit) readings += counter;
    end = last_time;
  }
  if (!(c.seen & start_bit)) start = last_time;
}

void finish_cycles(ResultsData& r, std::int32_t last_time) {
  for (ChannelBlock& b : r.channels) {
    if (b.trickle_seen[1] && !b.trickle_seen[0]) {
      b.trickle_readings += r.reading_counter;
      b.trickle_time[0] = static_cast<std::uint32_t>(last_time);
      b.trickle_seen[0] = true;
    }
    if (b.cycles.empty()) continue;
    ParsedCycle& c = b.cycles.back();
    fill_phase(c, last_time, r.reading_counter, c.discharge_readings, c.discharge_start,
               c.discharge_end, ParsedCycle::DISCHARGE_START, ParsedCycle::DISCHARGE_END);
    fill_phase(c, last_time, r.reading_counter, c.quick_readings, c.quick_start, c.quick_end,
               ParsedCycle::QUICK_START, ParsedCycle::QUICK_END);
    fill_phase(c, last_time, r.reading_counter, c.standard_readings, c.standard_start,
               c.standard_end, ParsedCycle::STANDARD_START, ParsedCycle::STANDARD_END);
  }
}

}  // namespace

int read_cycles(ResultsData& r, CycleObserver* observer) {
  r.out() << "Parsing the test results " << std::flush;
  r.reading_counter = -1;
  ProgressDots dots(r.out());
  std::int32_t last_time = 0;
  std::string start;
  const bool started = r.file.skip_to_test_start([&](std::string_view text) {
    dots.line();
    start = text;
  });
  if (started) {
    TextScanner scan(start);
    scan.skip_word();
    scan.skip_integer();
    scan.integer(r.test_start_time);
    r.reading_counter = 0;
  }
  ResultsLine line;
  while (started && r.file.next(line)) {
    dots.line();
    std::string_view text = line.text;
    if (!text.empty() && text[0] == '*') {
      std::string_view word = first_word(text);
      if (word == "*battery_test") {
        TextScanner scan(text);
        scan.skip_word();
        long long on = -1;
        if (!scan.integer(on) || (on != 0 && on != 1)) {
          r.err() << "\n*ERROR* bad battery_test on/off data.\n" << std::flush;
          return READ_REPORTED;
        }
        scan.integer(on == 1 ? r.test_start_time : r.test_end_time);
        if (on == 0) break;
        r.reading_counter = 0;
        continue;
      }
      if (r.reading_counter == -1) continue;
      int rc = READ_GO_ON;
      const bool phase = word == "*discharge" || word.starts_with("*charge");
      if (word == "*discharge") rc = discharge_line(r, text);
      else if (phase) rc = charge_line(r, word, text);
      if (rc != READ_GO_ON) return rc;
      if (observer && phase) {
        TextScanner scan(text);
        OnOffChannel oc = on_off_channel(scan);
        if (valid_channel(oc) && (oc.on == 0 || oc.on == 1))
          observer->phase_record(r, word, text, static_cast<std::size_t>(oc.channel), oc.on == 1);
      }
      continue;
    }
    if (r.reading_counter == -1) continue;
    ++r.reading_counter;
    if (reading_time(text, last_time) && observer) observer->reading(r, text, last_time);
  }
  finish_cycles(r, last_time);
  return READ_GO_ON;
}

}  // namespace zel
