#include "analysis/results_reader.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "analysis/closing_lines.h"
#include "analysis/results_text.h"
#include "analysis/results_report.h"
#include "platform/keyboard.h"
#include "ui/field_entry.h"

namespace zel {

namespace {

constexpr int ESC_KEY = 27;
constexpr int ENTER_KEY = 13;

constexpr const char* SUBCYCLE_MENU =
    "A: discharge only\n"
    "B: discharge and quick charge\n"
    "C: discharge, quick charge and standard charge\n"
    "D: quick charge only\n"
    "E: quick charge and standard charge\n"
    " Select subcycle(s) to plot: ";

// One of the accepted letters (lower case, echoed), or Esc.
int read_letter(ResultsData& r, std::string_view accepted, int enter_means) {
  for (;;) {
    int c = key_char(next_key());
    if (c >= 'A' && c <= 'Z') c += 32;
    if (c == ESC_KEY) return ESC_KEY;
    if (c == ENTER_KEY) c = enter_means;
    if (c != 0 && accepted.find(static_cast<char>(c)) != std::string_view::npos) {
      r.out() << static_cast<char>(c) << std::flush;
      return c;
    }
  }
}

std::int32_t clamp_time(std::uint32_t t) {
  return t > static_cast<std::uint32_t>(RANGE_START_NONE) ? RANGE_START_NONE
                                                          : static_cast<std::int32_t>(t);
}

int choose_channel(ResultsData& r, const RangeChoice* given) {
  std::size_t present = 0, only = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c)
    if (r.channels[c].present) {
      ++present;
      only = c;
    }
  if (present == 1) r.selection = static_cast<std::uint16_t>(only);
  if (present < 2) return READ_GO_ON;
  if (given) {
    r.selection = given->selection <= 2 ? given->selection : 2;
    return READ_GO_ON;
  }
  for (;;) {
    r.out() << "\nEnter channel to display (0 for both): " << std::flush;
    std::uint16_t number = 9999;  // stays when the answer does not convert
    if (enter_unsigned(number) != 0) return READ_ESC;
    int selection = number == 0 ? 2 : number - 1;
    if (selection >= 0 && selection <= 2) {
      r.selection = static_cast<std::uint16_t>(selection);
      return READ_GO_ON;
    }
    r.out() << "\ninvalid channel (choose 0 for both, 1 for channel 1, ...\n";
  }
}

struct SubCycle {
  int letter = 'c';
  bool recovery = false;
};

// Widens the channel's range over one cycle taken; true when the range
// ends with the standard charge of the channel's last cycle.
bool take_cycle(ChannelBlock& b, const ParsedCycle& cycle, SubCycle sub) {
  const CycleSpan span = subcycle_span(cycle, static_cast<char>(sub.letter), sub.recovery);
  b.range_start = std::min(b.range_start, span.start);
  if (sub.letter == 'a' || sub.letter == 'b' || sub.letter == 'c') {
    b.last_capacity = cycle.discharge_capacity;
    b.last_capacity_cycle = cycle.number;
  }
  b.range_end = std::max(b.range_end, span.end);
  return (sub.letter == 'c' || sub.letter == 'e') && cycle.number == b.cycle_count;
}

int ask_trickle(ResultsData& r, const RangeChoice* given) {
  const ChannelBlock* asked = nullptr;
  for (std::size_t c = 0; c < NUM_CHAN && !asked; ++c) {
    const ChannelBlock& b = r.channels[c];
    if (r.display[c] && b.trickle_readings > 2 &&
        static_cast<std::int64_t>(b.trickle_time[0]) > b.range_end)
      asked = &b;
  }
  if (!asked) return READ_GO_ON;
  int answer = 'n';
  if (given) {
    answer = given->trickle ? 'y' : 'n';
  } else {
    r.out() << "\nDo you want trickle charge included in the display? (y/N)" << std::flush;
    answer = read_letter(r, "yn", 'n');
  }
  if (answer == ESC_KEY) return READ_ESC;
  if (answer == 'y')
    for (std::size_t c = 0; c < NUM_CHAN; ++c)
      if (r.display[c])
        r.channels[c].range_end = std::max(r.channels[c].range_end, clamp_time(r.channels[c].trickle_time[0]));
  return READ_GO_ON;
}

// The readings inside the range: at least two, or the range cannot be drawn.
int scan_range(ResultsData& r, std::string& current) {
  r.out() << "\nScanning the test results " << std::flush;
  ResultsLine line;
  if (!r.file.skip_to_test_start()) {
    r.err() << "\"*battery_test\" not found.\n" << std::flush;
    return READ_REPORTED;
  }
  ProgressDots dots(r.out());
  r.readings_in_range = 0;
  bool counting = false;
  for (;;) {
    if (!r.file.next(line)) {
      // A test cut short ends with its last reading.
      if (counting) break;
      r.err() << "\n*ERROR* Ran out of data lines!!!" << std::flush;
      return READ_REPORTED;
    }
    dots.line();
    if (line.raw_size() < 2) continue;
    if (line.text[0] == '*') {
      if (line.text.starts_with("*battery_test")) {
        current = line.text;
        break;
      }
      continue;
    }
    std::int32_t t = 0;
    if (!reading_time(line.text, t)) continue;
    if (!counting) {
      if (t >= r.range_start) {
        counting = true;
        r.readings_in_range = 1;
      }
      continue;
    }
    ++r.readings_in_range;
    if (t >= r.range_end) {
      current = line.text;
      break;
    }
  }
  if (r.readings_in_range < 2) {
    r.err() << "\nYou need at least 2 readings to graph the results.\n" << std::flush;
    return READ_REPORTED;
  }
  return READ_GO_ON;
}

void add_closing_notes(ResultsData& r, std::string_view current) {
  r.closing_end_line = read_closing_lines(r.file, current, [&r](std::string_view text) {
    for (std::size_t c = 0; c < NUM_CHAN; ++c)
      if (r.display[c] && closing_line_for_channel(text, channel_name(c))) {
        add_note_line(r, text);
        return;
      }
  });
}

// The whole selection; `given` answers the questions instead of the user.
int choose_range(ResultsData& r, const RangeChoice* given) {
  std::uint16_t largest = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const ChannelBlock& b = r.channels[c];
    if (!b.present) continue;
    r.out() << "\nResults file contains " << b.cycle_count << " cycles for channel "
            << channel_name(c);
    largest = std::max(largest, b.cycle_count);
  }
  if (int rc = choose_channel(r, given); rc != READ_GO_ON) return rc;
  for (std::size_t c = 0; c < NUM_CHAN; ++c)
    r.display[c] = r.channels[c].present && (r.selection == 2 || r.selection == c);

  std::string profiles;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    if (!r.display[c]) continue;
    if (!profiles.empty()) profiles += ", ";
    profiles += "ch" + std::string(channel_name(c)) + " profile: " + r.channels[c].profile_name;
  }
  if (!profiles.empty()) add_note_line(r, profiles);

  std::uint16_t n = 1;
  if (largest > 1 && given) {
    n = given->cycle;
  } else if (largest > 1) {
    if (r.selection == 2)
      r.out() << "\nFor both channels choose which cycle to plot (0 for all) ";
    else
      r.out() << "\nFor channel " << channel_name(r.selection) << " choose which cycle to plot (0 for all) ";
    r.out() << std::flush;
    if (enter_unsigned(n) != 0) return READ_ESC;
  }
  for (ChannelBlock& b : r.channels) {
    b.range_start = RANGE_START_NONE;
    b.range_end = 0;
  }

  if (largest == 0) {
    // A test without cycles: its trickle charge is all there is to show.
    for (std::size_t c = 0; c < NUM_CHAN; ++c) {
      ChannelBlock& b = r.channels[c];
      if (!r.display[c] || !b.trickle_seen[1]) continue;
      b.range_start = std::min(b.range_start, clamp_time(b.trickle_time[1]));
      b.range_end = std::max(b.range_end, clamp_time(b.trickle_time[0]));
    }
  } else {
    SubCycle sub;
    if (n != 0 && given) {
      sub.letter = std::tolower(static_cast<unsigned char>(given->subcycle));
      if (sub.letter < 'a' || sub.letter > 'e') sub.letter = 'c';
      sub.recovery = sub.letter == 'a' && given->recovery;
    } else if (n != 0) {
      r.out() << "\n\n" << SUBCYCLE_MENU << std::flush;
      sub.letter = read_letter(r, "abcde", 'c');
      if (sub.letter == ESC_KEY) return READ_ESC;
      if (sub.letter == 'a') {
        r.out() << "\nDo you also want to view the recovery subcycle (Y/n)? " << std::flush;
        int answer = read_letter(r, "yn", 'y');
        if (answer == ESC_KEY) return READ_ESC;
        sub.recovery = answer == 'y';
      }
    }
    bool trickle_possible = false;
    for (std::size_t c = 0; c < NUM_CHAN; ++c) {
      if (!r.display[c]) continue;
      ChannelBlock& b = r.channels[c];
      std::size_t k = 1;
      for (const ParsedCycle& cycle : b.cycles) {
        if (k == n || n == 0) trickle_possible |= take_cycle(b, cycle, sub);
        ++k;
      }
    }
    if (trickle_possible)
      if (int rc = ask_trickle(r, given); rc != READ_GO_ON) return rc;
  }

  r.range_start = std::min(r.channels[0].range_start, r.channels[1].range_start);
  r.range_end = std::max(r.channels[0].range_end, r.channels[1].range_end);

  std::string capacities;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const ChannelBlock& b = r.channels[c];
    if (b.last_capacity == 0) continue;
    if (!capacities.empty()) capacities += ", ";
    capacities += "ch" + std::string(channel_name(c)) + " cycle " +
                  std::to_string(b.last_capacity_cycle) + ": cap. " +
                  fixed_text(b.last_capacity, b.last_capacity < 100.0f ? 1 : 0);
  }
  if (!capacities.empty()) add_note_line(r, capacities);

  std::string current;
  if (int rc = scan_range(r, current); rc != READ_GO_ON) return rc;
  add_closing_notes(r, current);
  if (!r.description.empty()) add_note_line(r, r.description);
  if (given) {
    for (ChannelBlock& b : r.channels) std::vector<ParsedCycle>().swap(b.cycles);
    return READ_GO_ON;
  }
  return print_report(r, r.closing_end_line);
}

}  // namespace

CycleSpan subcycle_span(const ParsedCycle& cycle, char letter, bool recovery) {
  CycleSpan s;
  switch (letter) {
    case 'a':
    case 'b':
    case 'c':
      s.start = cycle.discharge_start;
      break;
    default:
      s.start = cycle.quick_start;
  }
  switch (letter) {
    case 'a':
      s.end = recovery ? cycle.quick_start : cycle.discharge_end;
      break;
    case 'b':
    case 'd':
      s.end = cycle.quick_end;
      break;
    default:
      s.end = cycle.standard_end;
  }
  return s;
}

int select_range(ResultsData& r) { return choose_range(r, nullptr); }

int select_range(ResultsData& r, const RangeChoice& answers) { return choose_range(r, &answers); }

}  // namespace zel
