#include "analysis/calendar.h"

#include <cmath>
#include <algorithm>
#include <cstdio>


namespace zel {

// Howard Hinnant's days_from_civil and civil_from_days, for the proleptic
// Gregorian calendar.
std::int64_t days_from_civil(CivilDate date) {
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

namespace {

bool number(std::string_view& s, char separator, int lo, int hi, int& v, bool last = false) {
  std::size_t p = 0;
  long n = 0;
  while (p < s.size() && p < 4 && s[p] >= '0' && s[p] <= '9') n = n * 10 + (s[p++] - '0');
  if (p == 0 || n < lo || n > hi) return false;
  if (!last) {
    if (p >= s.size() || s[p] != separator) return false;
    ++p;
  }
  v = static_cast<int>(n);
  s.remove_prefix(p);
  return true;
}

}  // namespace

std::optional<double> test_day(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  text.remove_prefix(b);
  CivilDate d;
  std::size_t end = text.find(' ');
  std::string_view date = text.substr(0, end);
  if (!number(date, '/', 1, 9999, d.year) || !number(date, '/', 1, 12, d.month) ||
      !number(date, ' ', 1, 31, d.day, true) || !date.empty())
    return std::nullopt;
  // Not the 31st of a short month.
  const CivilDate back = civil_from_days(days_from_civil(d));
  if (back.month != d.month) return std::nullopt;
  double day = static_cast<double>(days_from_civil(d));
  if (end == std::string_view::npos) return day;
  std::string_view time = text.substr(end + 1);
  time.remove_prefix(std::min(time.find_first_not_of(' '), time.size()));
  int h = 0, m = 0, s = 0;
  if (time.empty()) return day;
  if (!number(time, ':', 0, 23, h) || !number(time, ':', 0, 59, m) || !number(time, ' ', 0, 60, s, true))
    return day;
  return day + (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

std::string day_text(double day, bool with_time) {
  if (!std::isfinite(day)) return "";
  double whole = std::floor(day);
  long minutes = std::lround((day - whole) * 1440.0);
  if (minutes >= 1440) {
    whole += 1;
    minutes -= 1440;
  }
  const CivilDate d = civil_from_days(static_cast<std::int64_t>(whole));
  char buf[48];
  if (with_time)
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02ld:%02ld", d.year, d.month, d.day, minutes / 60,
                  minutes % 60);
  else
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
  return buf;
}

}  // namespace zel
