// Test dates as the results file writes them ("1996/03/05 10:20:30", local
// time): as days since 1970/01/01 with the time of day as their fraction,
// and back into text. No time zone is involved: every date of the files is
// the local time of its own test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

struct CivilDate {
  int year = 1970, month = 1, day = 1;
};

std::int64_t days_from_civil(CivilDate date);
CivilDate civil_from_days(std::int64_t days);

// "YYYY/MM/DD HH:MM:SS" (the time may be left out); nothing for a date
// that is no date.
std::optional<double> test_day(std::string_view date_time);

// "YYYY/MM/DD", with " HH:MM" when asked.
std::string day_text(double day, bool with_time);

}  // namespace zel
