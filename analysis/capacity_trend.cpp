#include "analysis/capacity_trend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "analysis/batch_exports.h"
#include "analysis/calendar.h"
#include "analysis/chart_drawing.h"
#include "analysis/phase_capacity.h"
#include "analysis/results_text.h"
#include "platform/cp437.h"

namespace zel {

namespace {

constexpr double NO_DAY = std::numeric_limits<double>::quiet_NaN();
constexpr double DAYS_A_MONTH = 30.436875;
// A crossing further off than this is no forecast.
constexpr double FURTHEST_DAYS = 36525;
constexpr double FURTHEST_CYCLES = 1e6;

class NullBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// What each discharge gave besides its capacity: the mean voltage of its
// readings, and whether the test was ended during it.
class DischargeTally : public CycleObserver {
 public:
  struct Discharge {
    double mean_volts = 0;
    bool cut_short = false;
  };

  explicit DischargeTally(const ResultsData& r) {
    for (std::size_t c = 0; c < NUM_CHAN; ++c) channels_[c].columns = channel_columns(r, c);
  }

  void reading(const ResultsData&, std::string_view text, std::int32_t t) override {
    for (Channel& ch : channels_)
      if (ch.charge.phase() == Phase::Discharge) ch.charge.reading(ch.columns, text, t);
  }

  void phase_record(const ResultsData& r, std::string_view word, std::string_view text,
                    std::size_t channel, bool on) override {
    Channel& ch = channels_[channel];
    // Only its own end record ends a discharge whole.
    if (ch.charge.phase() == Phase::Discharge)
      finish(ch, word != "*discharge" || on || text.find("f_exit") != std::string_view::npos);
    if (word == "*discharge" && on && !r.channels[channel].cycles.empty())
      ch.charge.start(ch.columns, Phase::Discharge, r.channels[channel].cycles.back().discharge_start);
    else
      ch.charge.start(ch.columns, Phase::None, 0);
  }

  // A discharge the file never ended was cut short.
  void end() {
    for (Channel& ch : channels_)
      if (ch.charge.phase() == Phase::Discharge) finish(ch, true);
  }

  const std::vector<Discharge>& discharges(std::size_t channel) const { return channels_[channel].done; }

 private:
  struct Channel {
    ChannelColumns columns;
    PhaseCapacity charge;
    std::vector<Discharge> done;
  };
  void finish(Channel& ch, bool cut_short) {
    ch.done.push_back({ch.charge.mean_volts(), cut_short});
    ch.charge.start(ch.columns, Phase::None, 0);
  }
  std::array<Channel, NUM_CHAN> channels_;
};

std::string trimmed(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// The battery a channel of the test is: its description, else its
// profile's file name, else the results file; with the channel when the
// test had two packs.
std::string battery_of(const ResultsData& r, std::size_t channel) {
  std::string key = trimmed(r.description);
  if (key.empty()) {
    std::string profile = r.channels[channel].profile_name;
    const std::size_t slash = profile.find_last_of("/\\");
    if (slash != std::string::npos) profile.erase(0, slash + 1);
    // Names from DOS come in capitals.
    for (char& c : profile) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    key = profile;
  }
  if (key.empty()) key = utf8_to_cp437(std::filesystem::path(r.file_name).filename().string());
  if (r.positions.size() > 1) key += " ch" + std::string(channel_name(channel));
  return key;
}


struct FileRows {
  std::vector<TrendRow> rows;
  std::vector<std::string> batteries;  // per row
};

// One file's rows; false (the reason in `why`) when it cannot be read.
bool read_file(const std::string& name, const TrendRequest& q, FileRows& out, std::string& why,
               bool& unrated) {
  NullBuf null;
  std::ostream quiet(&null);
  std::ostringstream messages;
  auto r = std::make_unique<ResultsData>();
  r->console = &quiet;
  r->errors = &messages;
  if (!open_results_for_script(*r, name, messages)) {
    why = "it does not exist";
    return false;
  }
  int rc = read_results_header(*r);
  DischargeTally tally(*r);
  if (rc == READ_GO_ON) rc = read_cycles(*r, &tally);
  if (rc != READ_GO_ON) {
    why = read_failure(rc, messages.str());
    return false;
  }
  tally.end();
  const std::optional<double> start = test_day(r->test_date);
  for (std::size_t c = 0; c < NUM_CHAN; ++c) {
    const ChannelBlock& b = r->channels[c];
    if (!b.present) continue;
    const auto& discharges = tally.discharges(c);
    std::optional<double> rated;
    if (b.rated_capacity > 0) rated = b.rated_capacity;
    else if (q.rated) rated = *q.rated;
    if (!rated && !b.cycles.empty()) unrated = true;
    for (std::size_t k = 0; k < b.cycles.size(); ++k) {
      const ParsedCycle& cycle = b.cycles[k];
      TrendRow row;
      row.file = name;
      row.test_date = r->test_date;
      row.day = start ? *start + cycle.discharge_start / 86400.0 : NO_DAY;
      row.channel = c;
      row.cycle = cycle.number;
      const bool ended = cycle.seen & ParsedCycle::DISCHARGE_END;
      const bool cut = k < discharges.size() ? discharges[k].cut_short : true;
      if (ended) row.capacity = cycle.discharge_capacity;
      row.complete = ended && !cut;
      row.rated = rated;
      if (row.capacity && rated) row.percent = *row.capacity / *rated * 100.0;
      if (k < discharges.size() && discharges[k].mean_volts > 0) row.mean_volts = discharges[k].mean_volts;
      if (row.capacity && row.mean_volts) row.energy = *row.capacity * *row.mean_volts / 1000.0;
      if (k > 0) {
        const ParsedCycle& before = b.cycles[k - 1];
        if ((before.seen & ParsedCycle::STANDARD_END) && before.charge_capacity > 0) {
          row.charged = before.charge_capacity;
          if (row.capacity) row.efficiency = *row.capacity / *row.charged * 100.0;
        }
      }
      if (!row.complete) row.result = "cut short";
      else if (row.percent) row.result = *row.percent >= q.threshold ? "PASS" : "FAIL";
      out.rows.push_back(row);
      out.batteries.push_back(battery_of(*r, c));
    }
  }
  return true;
}

TrendFit fit(const std::vector<std::pair<double, double>>& points, double threshold, bool by_cycle) {
  TrendFit f;
  if (points.size() < 2) return f;
  double sx = 0, sy = 0;
  for (const auto& [x, y] : points) {
    sx += x;
    sy += y;
  }
  const double n = static_cast<double>(points.size());
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (const auto& [x, y] : points) {
    sxx += (x - mx) * (x - mx);
    sxy += (x - mx) * (y - my);
  }
  if (!(sxx > 0)) return f;
  f.fitted = true;
  f.slope = sxy / sxx;
  f.intercept = my - f.slope * mx;
  const double last = std::max_element(points.begin(), points.end())->first;
  f.last = last;
  if (f.slope < 0) {
    const double x = (threshold - f.intercept) / f.slope;
    if (std::isfinite(x) && x - last <= (by_cycle ? FURTHEST_CYCLES : FURTHEST_DAYS) && (!by_cycle || x > 0))
      f.crossing = x;
  }
  return f;
}

// A number as short as it can be written: "80", "80.5".
std::string short_number(double v) {
  std::string s = fixed_text(v, 2);
  while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
    const bool dot = s.back() == '.';
    s.pop_back();
    if (dot) break;
  }
  return s;
}

std::string cell(const std::optional<double>& v, int decimals) {
  return v && std::isfinite(*v) ? fixed_text(*v, decimals) : std::string();
}

std::string pad_left(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string pad_right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// The date and time without the seconds.
std::string date_minutes(const std::string& test_date) {
  return test_date.size() > 3 ? test_date.substr(0, test_date.size() - 3) : test_date;
}

// "-1.23 % a month; falls below 80 % about 2027/03/14"
std::string trend_text(const TrendFit& f, const TrendRequest& q, const char* percent) {
  if (!f.fitted) return {};
  const double slope = q.by_cycle ? f.slope : f.slope * DAYS_A_MONTH;
  std::string s = (slope >= 0 ? "+" : "") + fixed_text(slope, q.by_cycle ? 3 : 2) + percent +
                  (q.by_cycle ? " a cycle" : " a month");
  if (f.crossing) {
    s += std::string(*f.crossing <= f.last ? "; fell below " : "; falls below ") +
         short_number(q.threshold) + percent + " ";
    if (q.by_cycle)
      s += "at about cycle " + std::to_string(static_cast<long long>(std::ceil(*f.crossing - 1e-6)));
    else
      s += "about " + day_text(*f.crossing, false);
  }
  return s;
}

std::string csv_field(std::string_view s) {
  if (s.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

Chart trend_chart(const TrendTable& t, const TrendRequest& q, std::ostream& err) {
  Chart chart;
  chart.title = utf8_to_cp437(q.plot.title).substr(0, TITLE_CHARS);
  chart.x_axis = q.by_cycle ? ChartAxis::Cycles : ChartAxis::Days;
  chart.y_axis = ChartAxis::Percent;
  double first = std::numeric_limits<double>::infinity(), last = -first;
  std::vector<std::size_t> of_battery;  // the battery of each series
  for (std::size_t b = 0; b < t.batteries.size(); ++b) {
    ChartSeries s;
    s.marker_each_point = true;
    for (const TrendRow& row : t.rows) {
      if (row.battery != b || !in_trend(t, row)) continue;
      const double x = q.by_cycle ? static_cast<double>(row.life) : row.day;
      if (!std::isfinite(x)) continue;
      s.points.push_back({x, *row.percent});
      first = std::min(first, x);
      last = std::max(last, x);
    }
    if (s.points.empty()) {
      err << "zel: " << cp437_to_utf8(t.batteries[b]) << " is not drawn: no discharge of it has a rated capacity"
          << (q.by_cycle ? "" : " and a date") << "\n";
      continue;
    }
    std::string legend = t.batteries[b];
    if (std::string trend = trend_text(t.fits[b], q, "%"); !trend.empty()) legend += ": " + trend;
    s.legend = legend;
    of_battery.push_back(b);
    chart.series.push_back(std::move(s));
  }
  err << std::flush;
  const double span = last - first;
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const TrendFit& f = t.fits[of_battery[i]];
    if (!f.fitted) continue;
    const auto& pts = chart.series[i].points;
    auto [lo, hi] = std::minmax_element(pts.begin(), pts.end(),
                                        [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    double until = hi->x;
    // A crossing not too far ahead is drawn; one further off is only said.
    const bool near = f.crossing && span > 0 && *f.crossing <= last + 2 * span && *f.crossing >= lo->x;
    if (near) {
      until = std::max(until, *f.crossing);
      ChartMark& m = chart.marks.emplace_back();
      m.x = *f.crossing;
      m.y = q.threshold;
      m.series = static_cast<int>(i);
      m.label = q.by_cycle ? "cycle " + std::to_string(static_cast<long long>(std::ceil(*f.crossing - 1e-6)))
                           : day_text(*f.crossing, false);
      chart.reach.push_back({*f.crossing, q.threshold});
    }
    ChartLine& line = chart.lines.emplace_back();
    line.across = false;
    line.series = static_cast<int>(i);
    line.x0 = lo->x;
    line.y0 = f.slope * lo->x + f.intercept;
    line.x1 = until;
    line.y1 = f.slope * until + f.intercept;
  }
  ChartLine& threshold = chart.lines.emplace_back();
  threshold.y0 = q.threshold;
  threshold.label = "PASS from " + short_number(q.threshold) + "%";
  chart.notes.push_back(std::string("capacity in % of rated, by ") + (q.by_cycle ? "cycle" : "date"));
  if (!q.by_cycle && std::isfinite(first))
    chart.notes.push_back("tests from " + day_text(first, false) + " to " + day_text(last, false));
  return chart;
}

}  // namespace

TrendTable read_trend(const std::vector<std::string>& files, const TrendRequest& q, std::ostream& err) {
  TrendTable t;
  std::vector<std::string> keys;
  for (const std::string& name : files) {
    FileRows rows;
    std::string why;
    bool unrated = false;
    if (!read_file(name, q, rows, why, unrated)) {
      err << "zel: " << name << " left out: " << why << "\n" << std::flush;
      ++t.left_out;
      continue;
    }
    if (unrated)
      err << "zel: " << name << ": no rated capacity (no copy of the profile in the file, and no "
          << "--rated MAH): no % of rated and no PASS or FAIL for it\n" << std::flush;
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
      auto at = std::find(t.batteries.begin(), t.batteries.end(), rows.batteries[i]);
      if (at == t.batteries.end()) at = t.batteries.insert(t.batteries.end(), rows.batteries[i]);
      rows.rows[i].battery = static_cast<std::size_t>(at - t.batteries.begin());
      t.rows.push_back(std::move(rows.rows[i]));
    }
  }
  // By battery, then by date; a test without a date after those with one,
  // in the order named.
  std::stable_sort(t.rows.begin(), t.rows.end(), [](const TrendRow& a, const TrendRow& b) {
    if (a.battery != b.battery) return a.battery < b.battery;
    const bool ad = std::isfinite(a.day), bd = std::isfinite(b.day);
    if (ad != bd) return ad;
    return ad && a.day < b.day;
  });
  std::vector<std::uint32_t> lives(t.batteries.size(), 0);
  for (TrendRow& row : t.rows) row.life = ++lives[row.battery];
  t.charged_only.assign(t.batteries.size(), false);
  for (const TrendRow& row : t.rows)
    if (row.complete && row.percent && row.charged) t.charged_only[row.battery] = true;
  for (std::size_t b = 0; b < t.batteries.size(); ++b) {
    std::vector<std::pair<double, double>> points;
    for (const TrendRow& row : t.rows) {
      if (row.battery != b || !in_trend(t, row)) continue;
      const double x = q.by_cycle ? static_cast<double>(row.life) : row.day;
      if (std::isfinite(x)) points.emplace_back(x, *row.percent);
    }
    t.fits.push_back(fit(points, q.threshold, q.by_cycle));
  }
  return t;
}

bool in_trend(const TrendTable& t, const TrendRow& row) {
  return row.complete && row.percent && (row.charged || !t.charged_only[row.battery]);
}

void write_trend_table(const TrendTable& t, const TrendRequest& q, std::ostream& out) {
  out << "PASS from " << short_number(q.threshold) << " % of the rated capacity\n";
  for (std::size_t b = 0; b < t.batteries.size(); ++b) {
    std::optional<double> rated;
    bool one_rating = true;
    for (const TrendRow& row : t.rows) {
      if (row.battery != b) continue;
      if (!rated) rated = row.rated;
      one_rating = one_rating && row.rated == rated;
    }
    out << "\nBattery: " << cp437_to_utf8(t.batteries[b]);
    if (rated && one_rating) out << ", rated " << short_number(*rated) << " mAh";
    out << "\n"
        << "Date              Ch Cycle  Capacity   Rated   Energy   Mean V   Charged   Effic.  Result\n"
        << "                                 mAh       %       Wh        V       mAh        %\n";
    for (const TrendRow& row : t.rows) {
      if (row.battery != b) continue;
      out << pad_right(date_minutes(row.test_date), 16) << pad_left(std::string(channel_name(row.channel)), 4)
          << pad_left(std::to_string(row.cycle), 6) << pad_left(cell(row.capacity, 1), 10)
          << pad_left(cell(row.percent, 1), 8) << pad_left(cell(row.energy, 3), 9)
          << pad_left(cell(row.mean_volts, 3), 9) << pad_left(cell(row.charged, 1), 10)
          << pad_left(cell(row.efficiency, 1), 9);
      if (!row.result.empty()) out << "  " << row.result;
      out << "\n";
    }
    if (std::string trend = trend_text(t.fits[b], q, " %"); !trend.empty()) out << "Trend: " << trend << "\n";
  }
}

void write_trend_csv(const TrendTable& t, std::ostream& out) {
  out << "battery,file,test_date,channel,cycle,battery_cycle,discharge_mAh,rated_mAh,percent_of_rated,"
         "energy_Wh,mean_volts,charge_before_mAh,charge_efficiency_percent,result\n";
  for (const TrendRow& row : t.rows) {
    std::string date = row.test_date;
    // Dates as spreadsheets read them: 1996-03-05 10:20:30.
    for (std::size_t i = 0; i < date.size() && i < 10; ++i)
      if (date[i] == '/') date[i] = '-';
    out << csv_field(cp437_to_utf8(t.batteries[row.battery])) << ',' << csv_field(row.file) << ','
        << csv_field(date) << ',' << channel_name(row.channel) << ',' << row.cycle << ',' << row.life
        << ',' << cell(row.capacity, 3) << ',' << cell(row.rated, 0) << ',' << cell(row.percent, 2)
        << ',' << cell(row.energy, 4) << ',' << cell(row.mean_volts, 3) << ',' << cell(row.charged, 3)
        << ',' << cell(row.efficiency, 2) << ',' << row.result << '\n';
  }
}

int trend_command(const std::vector<std::string>& files, const TrendRequest& q, std::ostream& out,
                  std::ostream& err, const std::function<void()>& before_show) {
  if (!q.plot.out.empty() && !plot_destination(q.plot.out, err)) return 1;
  const TrendTable t = read_trend(files, q, err);
  int status = t.left_out > 0 ? 1 : 0;
  if (q.csv != "-") {
    write_trend_table(t, q, out);
    out.flush();
    if (!out.good()) {
      err << "zel: cannot write the trend to standard output\n" << std::flush;
      status = 1;
    }
  }
  if (!q.csv.empty() &&
      export_to(q.csv, out, err, files, [&t](std::ostream& os) { write_trend_csv(t, os); }) != 0)
    status = 1;
  if (q.plot.out.empty() && !q.plot.show) return status;
  Chart chart = trend_chart(t, q, err);
  if (chart.series.empty()) {
    err << "zel: no graph: no test has a rated capacity (give --rated MAH)\n" << std::flush;
    return 1;
  }
  GraphDrawing draw = [&chart, &err](GraphView& v) { return draw_chart(v, chart, err); };
  if (!q.plot.out.empty() && write_graph_file(q.plot, draw, err) != 0) status = 1;
  if (q.plot.show) {
    if (before_show) before_show();
    if (show_graph(draw, false) != 0) status = 1;
  }
  return status;
}

}  // namespace zel
