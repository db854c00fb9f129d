#include "analysis/overlay_plot.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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


struct Curve {
  std::size_t channel = 0;
  std::uint16_t cycle = 0;
  float capacity = 0;  // of its discharge; 0: none drawn or none ended
  ChannelColumns columns;
  PhaseCapacity delivered;
  CurveReducer reducer;
};

// What a curve is called: its file, channel and cycle.
struct Label {
  std::string file, channel, cycle, capacity;
};

// A file's curves, gathered in the same pass that finds its cycles: a
// reading belongs to the sub-cycle of the channel's cycle it falls in, from
// the record that starts it up to the time of the one that ends it.
class FileCurves : public CycleObserver {
 public:
  FileCurves(const std::string& name, const OverlayRequest& q) : name_(name), q_(q), quiet_(&null_) {
    r_ = std::make_unique<ResultsData>();
    r_->console = &quiet_;
    r_->errors = &messages_;
    letter_ = static_cast<char>(std::tolower(static_cast<unsigned char>(q.range.subcycle)));
    if (letter_ < 'a' || letter_ > 'e') letter_ = 'c';
    recovery_ = letter_ == 'a' && q.range.recovery;
    // Against the charge delivered: the discharge alone.
    if (q.x == PlotX::Capacity) {
      letter_ = 'a';
      recovery_ = false;
    }
  }

  // False (and the reason in `why`) when the file gives no curve.
  bool read(std::string& why);
  std::vector<Curve>& curves() { return curves_; }
  const ResultsData& record() const { return *r_; }
  // The test's date and description, or its name.
  std::string file_label() const;
  std::string name_label() const;

  void reading(const ResultsData& r, std::string_view text, std::int32_t t) override;
  void phase_record(const ResultsData& r, std::string_view word, std::string_view text, std::size_t channel,
                    bool on) override;

 private:
  bool wanted(std::size_t channel) const {
    return q_.range.selection >= 2 || q_.range.selection == channel;
  }
  // Where the sub-cycle of a cycle starts, and whether t lies in it.
  bool in_span(const ChannelBlock& b, const ParsedCycle& c, bool last, std::int32_t t, std::int32_t& start) const;

  std::string name_;
  const OverlayRequest& q_;
  char letter_ = 'c';
  bool recovery_ = false;
  NullBuf null_;
  std::ostream quiet_;
  std::ostringstream messages_;
  std::unique_ptr<ResultsData> r_;
  std::vector<Curve> curves_;
  // Per channel: the curve of each cycle number (-1: none), the furthest
  // value a curve reads.
  std::array<std::vector<int>, NUM_CHAN> of_cycle_;
  std::size_t tokens_ = 0;
};

bool FileCurves::read(std::string& why) {
  ResultsData& r = *r_;
  if (!open_results_for_script(r, name_, messages_)) {
    why = "it does not exist";
    return false;
  }
  int rc = read_results_header(r);
  if (rc == READ_GO_ON && q_.range.selection < 2 && !r.channels[q_.range.selection].present) {
    why = "it has no channel " + std::string(channel_name(q_.range.selection));
    return false;
  }
  if (rc == READ_GO_ON) rc = read_cycles(r, this);
  if (rc != READ_GO_ON) {
    why = read_failure(rc, messages_.str());
    return false;
  }
  std::uint16_t largest = 0;
  for (std::size_t c = 0; c < NUM_CHAN; ++c)
    if (r.channels[c].present && wanted(c)) largest = std::max(largest, r.channels[c].cycle_count);
  if (curves_.empty() && q_.range.cycle > largest) {
    why = "it has " + std::to_string(largest) + " cycle" + (largest == 1 ? "" : "s") + ", not a cycle " +
          std::to_string(q_.range.cycle);
    return false;
  }
  // The capacities, now that the discharges have ended.
  for (Curve& c : curves_) {
    const ParsedCycle& cycle = r.channels[c.channel].cycles[c.cycle - 1u];
    if (letter_ <= 'c' && (cycle.seen & ParsedCycle::DISCHARGE_END)) c.capacity = cycle.discharge_capacity;
  }
  std::erase_if(curves_, [](const Curve& c) { return c.reducer.points().size() < 2; });
  if (curves_.empty()) {
    why = "fewer than 2 readings to draw";
    return false;
  }
  return true;
}

void FileCurves::phase_record(const ResultsData& r, std::string_view word, std::string_view, std::size_t channel,
                              bool on) {
  if (word != "*discharge" || !on || !wanted(channel) || !r.channels[channel].present) return;
  const ParsedCycle& cycle = r.channels[channel].cycles.back();
  if (q_.range.cycle != 0 && cycle.number != q_.range.cycle) return;
  Curve& curve = curves_.emplace_back();
  curve.channel = channel;
  curve.cycle = cycle.number;
  curve.columns = channel_columns(r, channel);
  curve.delivered.start(curve.columns, Phase::Discharge, cycle.discharge_start);
  tokens_ = std::max(tokens_, curve.columns.volts);
  if (q_.x == PlotX::Capacity && curve.columns.current != ChannelColumns::NONE)
    tokens_ = std::max(tokens_, curve.columns.current);
  std::vector<int>& index = of_cycle_[channel];
  if (index.size() < cycle.number) index.resize(cycle.number, -1);
  index[cycle.number - 1u] = static_cast<int>(curves_.size() - 1);
}

bool FileCurves::in_span(const ChannelBlock& b, const ParsedCycle& c, bool last, std::int32_t t,
                         std::int32_t& start) const {
  using P = ParsedCycle;
  const bool from_discharge = letter_ <= 'c';
  if (!(c.seen & (from_discharge ? P::DISCHARGE_START : P::QUICK_START))) return false;
  start = from_discharge ? c.discharge_start : c.quick_start;
  if (t < start) return false;
  std::uint8_t end_bit = P::STANDARD_END;
  std::int32_t end = c.standard_end;
  if (letter_ == 'a' && recovery_) end_bit = P::QUICK_START, end = c.quick_start;
  else if (letter_ == 'a') end_bit = P::DISCHARGE_END, end = c.discharge_end;
  else if (letter_ == 'b' || letter_ == 'd') end_bit = P::QUICK_END, end = c.quick_end;
  // The trickle charge after the last cycle, when asked for.
  if (last && q_.range.trickle && (letter_ == 'c' || letter_ == 'e') && b.trickle_seen[1]) {
    if (!b.trickle_seen[0]) return true;
    end = std::max(end, static_cast<std::int32_t>(std::min<std::uint32_t>(b.trickle_time[0], RANGE_START_NONE)));
  }
  // A phase not ended yet goes on; one that ended takes readings up to its time.
  if (!(c.seen & end_bit)) return last;
  return t <= end;
}

void FileCurves::reading(const ResultsData& r, std::string_view text, std::int32_t t) {
  ReadingTokens values;
  for (std::size_t ch = 0; ch < NUM_CHAN; ++ch) {
    const std::vector<int>& index = of_cycle_[ch];
    if (index.empty()) continue;
    const ChannelBlock& b = r.channels[ch];
    // The cycle going on, and the one before it (a reading at the time one
    // ends and the next begins belongs to both).
    const std::size_t n = b.cycles.size();
    for (std::size_t k = n > 1 ? n - 2 : 0; k < n; ++k) {
      const std::uint16_t number = b.cycles[k].number;
      if (number > index.size() || index[number - 1u] < 0) continue;
      std::int32_t start = 0;
      if (!in_span(b, b.cycles[k], k + 1 == n, t, start)) continue;
      Curve& c = curves_[static_cast<std::size_t>(index[number - 1u])];
      if (!values.split_done()) values.split(text, tokens_);
      float volts = 0;
      if (!values.value(c.columns.volts, volts)) volts = -1.0f;
      if (q_.x == PlotX::Capacity) c.delivered.reading(c.columns, text, t, volts);
      if (volts == -1.0f) continue;
      c.reducer.add(q_.x == PlotX::Capacity ? c.delivered.mah() : static_cast<double>(t - start), volts);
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
