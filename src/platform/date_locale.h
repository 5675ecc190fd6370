// The calendar date and the user's conventions for writing it.
#pragma once

#include <string>

namespace quillet {

struct LocalDate {
  int year;
  int month;    // 1..12
  int day;      // 1..31
  int weekday;  // 0 = Sunday
};

// The user's date conventions. `user_locale` is false when no locale is set
// (C or POSIX), and then the fixed fallback format is used.
struct DateLocale {
  bool user_locale = false;
  std::string short_format;  // strftime style, as the locale gives it
  std::string abbreviated_days[7];
  std::string full_days[7];
  std::string abbreviated_months[12];
  std::string full_months[12];
};

}  // namespace quillet
