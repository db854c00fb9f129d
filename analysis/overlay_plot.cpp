#include "analysis/overlay_plot.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "analysis/batch_exports.h"
#include "analysis/phase_capacity.h"
#include "analysis/results_text.h"
#include "platform/cp437.h"

namespace zel {

void CurveReducer::halve(std::vector<Bin>& bins) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < bins.size(); i += 2, ++out) {
    Bin b = bins[i];
    if (i + 1 < bins.size()) {
      b.x += bins[i + 1].x;
      b.y += bins[i + 1].y;
      b.n += bins[i + 1].n;
    }
    bins[out] = b;
  }
  bins.resize(out);
}

void CurveReducer::add(double x, double y) {
  open_.x += x;
  open_.y += y;
  if (++open_.n < per_bin_) return;
  bins_.push_back(open_);
  open_ = {};
  if (bins_.size() >= 2 * static_cast<std::size_t>(NUMBERRECORDS)) {
    halve(bins_);
    per_bin_ *= 2;
  }
}

std::vector<ChartPoint> CurveReducer::points() const {
  std::vector<Bin> bins = bins_;
  if (open_.n) bins.push_back(open_);
  while (bins.size() > static_cast<std::size_t>(NUMBERRECORDS)) halve(bins);
  std::vector<ChartPoint> out;
  out.reserve(bins.size());
  for (const Bin& b : bins)
    out.push_back({b.x / static_cast<double>(b.n), b.y / static_cast<double>(b.n)});
  return out;
}

namespace {

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The reader's message on one line.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  const std::size_t b = text.find_first_not_of(' ');
  const std::size_t e = text.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

struct Curve {
  std::size_t channel = 0;
  std::uint16_t cycle = 0;
  float capacity = 0;  // of its discharge; 0: none drawn or none ended
  CycleSpan span;
  ChannelColumns columns;
  PhaseCapacity delivered;
  CurveReducer reducer;
};

// What a curve is called: its file, channel and cycle.
struct Label {
  std::string file, channel, cycle, capacity;
};

// A file's curves, read; false (and the reason in `why`) when it gives none.
class FileCurves {
 public:
  FileCurves(const std::string& name, const OverlayRequest& q) : name_(name), q_(q), quiet_(&null_) {
    r_ = std::make_unique<ResultsData>();
    r_->console = &quiet_;
    r_->errors = &messages_;
  }

  bool read(std::string& why);
  std::vector<Curve>& curves() { return curves_; }
  const ResultsData& record() const { return *r_; }
  // The test's date and description, or its name.
  std::string file_label() const;
  std::string name_label() const;

 private:
  bool choose(std::string& why);
  void scan_readings();

  std::string name_;
  const OverlayRequest& q_;
  NullBuf null_;
  std::ostream quiet_;
  std::ostringstream messages_;
  std::unique_ptr<ResultsData> r_;
  std::vector<Curve> curves_;
};

bool FileCurves::read(std::string& why) {
  ResultsData& r = *r_;
  int rc = READ_GO_ON;
  if (!open_results_for_script(r, name_, messages_)) {
    why = "it does not exist";
    return false;
  }
  rc = read_results_header(r);
  if (rc == READ_GO_ON) rc = read_cycles(r);
  if (rc != READ_GO_ON) {
    std::ostringstream m;
    script_read_failed(rc, m);
    why = one_line(messages_.str() + m.str());
    return false;
  }
  if (!choose(why)) return false;
  scan_readings();
  std::erase_if(curves_, [](const Curve& c) { return c.reducer.points().size() < 2; });
  if (curves_.empty()) {
    why = "fewer than 2 readings to draw";
    return false;
  }
  return true;
}

bool FileCurves::choose(std::string& why) {
  ResultsData& r = *r_;
  const RangeChoice& range = q_.range;
  if (range.selection < 2 && !r.channels[range.selection].present) {
    why = "it has no channel " + std::string(channel_name(range.selection));
    return false;
  }
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(range.subcycle)));
  if (letter < 'a' || letter > 'e') letter = 'c';
  bool recovery = letter == 'a' && range.recovery;
  // Against the charge delivered: the discharge alone.
  if (q_.x == PlotX::Capacity) {
    letter = 'a';
    recovery = false;
  }
  std::uint16_t largest = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const ChannelBlock& b = r.channels[c];
    if (!b.present || (range.selection < 2 && range.selection != c)) continue;
    largest = std::max(largest, b.cycle_count);
    for (const ParsedCycle& cycle : b.cycles) {
      if (range.cycle != 0 && cycle.number != range.cycle) continue;
      Curve curve;
      curve.channel = c;
      curve.cycle = cycle.number;
      if (letter <= 'c' && (cycle.seen & ParsedCycle::DISCHARGE_END)) curve.capacity = cycle.discharge_capacity;
      curve.span = subcycle_span(cycle, letter, recovery);
      if (range.trickle && (letter == 'c' || letter == 'e') && cycle.number == b.cycle_count &&
          b.trickle_seen[0])
        curve.span.end = std::max(curve.span.end, static_cast<std::int32_t>(std::min<std::uint32_t>(
                                                      b.trickle_time[0], RANGE_START_NONE)));
      curve.columns = channel_columns(r, c);
      curve.delivered.start(curve.columns, Phase::Discharge, curve.span.start);
      curves_.push_back(std::move(curve));
    }
  }
  if (curves_.empty()) {
    why = range.cycle > largest ? "it has " + std::to_string(largest) + " cycle" + (largest == 1 ? "" : "s") +
                                      ", not a cycle " + std::to_string(range.cycle)
                                : "it has no cycle to draw";
    return false;
  }
  return true;
}

void FileCurves::scan_readings() {
  ResultsData& r = *r_;
  std::int32_t last = 0;
  for (const Curve& c : curves_) last = std::max(last, c.span.end);
  if (!r.file.skip_to_test_start()) return;
  const bool capacity = q_.x == PlotX::Capacity;
  ResultsLine line;
  while (r.file.next(line)) {
    if (line.raw_size() < 2) continue;
    const std::string_view text = line.text;
    if (text[0] == '*') {
      if (text.starts_with("*battery_test")) break;
      continue;
    }
    std::int32_t t = 0;
    if (!reading_time(text, t)) continue;
    if (t > last) break;
    for (Curve& c : curves_) {
      if (t < c.span.start || t > c.span.end) continue;
      if (capacity) c.delivered.reading(c.columns, text, t);
      float volts = 0;
      if (!reading_token(text, c.columns.volts, volts) || volts == -1.0f) continue;
      c.reducer.add(capacity ? c.delivered.mah() : static_cast<double>(t - c.span.start), volts);
    }
  }
}

std::string FileCurves::name_label() const {
  return utf8_to_cp437(std::filesystem::path(r_->file_name).filename().string());
}

std::string FileCurves::file_label() const {
  const ResultsData& r = *r_;
  // The date and time without the seconds.
  std::string date = r.test_date.size() > 3 ? r.test_date.substr(0, r.test_date.size() - 3) : "";
  if (date.empty()) return r.description.empty() ? name_label() : name_label() + " " + r.description;
  return date + " " + (r.description.empty() ? name_label() : r.description);
}

// Each curve's legend says what tells it from the others; what all share
// goes into one note line.
void label_curves(Chart& chart, std::vector<Label>& labels) {
  auto shared = [&](std::string Label::*part) {
    return std::all_of(labels.begin(), labels.end(),
                       [&](const Label& l) { return l.*part == labels.front().*part; });
  };
  const bool one = labels.size() == 1;
  std::string common;
  std::string Label::*parts[] = {&Label::file, &Label::channel, &Label::cycle};
  std::vector<bool> differs;
  for (auto part : parts) {
    const bool same = !one && shared(part);
    differs.push_back(!same);
    if (same) common += (common.empty() ? "" : ", ") + labels.front().*part;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string legend;
    for (std::size_t k = 0; k < std::size(parts); ++k)
      if (differs[k]) legend += (legend.empty() ? "" : " ") + labels[i].*parts[k];
    if (!labels[i].capacity.empty()) legend += ": " + labels[i].capacity;
    chart.series[i].legend = legend;
  }
  if (!common.empty()) chart.notes.insert(chart.notes.begin(), common);
}

}  // namespace

Overlay build_overlay(const std::vector<std::string>& files, const OverlayRequest& q, std::ostream& err) {
  Overlay o;
  o.chart.title = q.title;
  o.chart.x_axis = q.x == PlotX::Capacity ? ChartAxis::MilliampHours : ChartAxis::Seconds;
  o.chart.y_axis = ChartAxis::Volts;
  std::vector<Label> labels;
  std::vector<std::size_t> label_file;  // which file's curve
  std::vector<std::string> file_labels, name_labels;
  // Cutoff voltage (in mV) -> the curves that end there.
  std::map<long, std::vector<std::size_t>> cutoffs;
  for (const std::string& name : files) {
    FileCurves f(name, q);
    std::string why;
    if (!f.read(why)) {
      err << "zel: " << name << " left out: " << why << "\n" << std::flush;
      ++o.left_out;
      continue;
    }
    file_labels.push_back(f.file_label());
    name_labels.push_back(f.name_label());
    for (Curve& c : f.curves()) {
      ChartSeries& s = o.chart.series.emplace_back();
      s.points = c.reducer.points();
      Label& l = labels.emplace_back();
      l.channel = "ch" + std::string(channel_name(c.channel));
      l.cycle = "cycle " + std::to_string(c.cycle);
      if (c.capacity > 0) l.capacity = fixed_text(c.capacity, c.capacity < 100.0f ? 1 : 0) + " mAh";
      label_file.push_back(file_labels.size() - 1);
      const ChannelBlock& b = f.record().channels[c.channel];
      const double cutoff = b.cutoff * std::max<int>(1, b.n_cells);
      if (q.x == PlotX::Capacity && cutoff > 0 && std::isfinite(cutoff))
        cutoffs[std::lround(cutoff * 100.0)].push_back(o.chart.series.size() - 1);
    }
  }
  // Files of the same date and description are told apart by their names.
  std::vector<std::string> sorted = file_labels;
  std::sort(sorted.begin(), sorted.end());
  const bool by_name = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  for (std::size_t i = 0; i < labels.size(); ++i)
    labels[i].file = (by_name ? name_labels : file_labels)[label_file[i]];
  if (!labels.empty()) label_curves(o.chart, labels);
  for (const auto& [centivolts, curves] : cutoffs) {
    ChartLine& line = o.chart.lines.emplace_back();
    line.across = true;
    line.y0 = static_cast<double>(centivolts) / 100.0;
    line.series = curves.size() == 1 ? static_cast<int>(curves.front()) : -1;
    line.label = "cutoff " + fixed_text(line.y0, 2) + "V";
  }
  return o;
}

}  // namespace zel
