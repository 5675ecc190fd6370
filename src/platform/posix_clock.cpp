// The system's clock and the user's date conventions, read once.
#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/clock.h"

namespace quillet {
namespace {

// Null and the default locales count as unset, with or without a codeset suffix, so "C.UTF-8"
// counts as unset too.
bool IsUnsetLocaleName(const char* name) {
  if (name == nullptr) return true;
  std::string_view n(name);
  return n == "C" || n == "POSIX" || n.starts_with("C.") || n.starts_with("POSIX.");
}

DateLocale ReadDateLocale() {
  DateLocale result;
  // Passing null to setlocale only queries the current LC_TIME name and changes nothing.
  result.user_locale = !IsUnsetLocaleName(setlocale(LC_TIME, nullptr));
  result.short_format = nl_langinfo(D_FMT);
  // DAY_1 and ABDAY_1 are Sunday, so index 0 is Sunday, the same numbering as tm_wday.
  static const nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  static const nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                   MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  for (int i = 0; i < 7; ++i) {
    result.abbreviated_days[i] = nl_langinfo(kAbDay[i]);
    result.full_days[i] = nl_langinfo(kDay[i]);
  }
  for (int i = 0; i < 12; ++i) {
    result.abbreviated_months[i] = nl_langinfo(kAbMon[i]);
    result.full_months[i] = nl_langinfo(kMon[i]);
  }
  return result;
}

class PosixClock : public Clock {
 public:
  LocalDate Today() override;
  const DateLocale& UserDateLocale() override;

 private:
  bool date_locale_read_ = false;
  DateLocale date_locale_;
  int64_t today_at_ = -1;  // the second `today_` was taken at
  LocalDate today_{};
};

LocalDate PosixClock::Today() {
  // The local time is worked out again only once the clock has moved on.
  time_t now = time(nullptr);
  // time() has one-second resolution, so calls within the same second reuse the cached date. The
  // -1 start forces the first call to compute it.
  if (now != today_at_) {
    struct tm local;
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to give the calendar year
    // and a month from 1 to 12.
    today_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
    today_at_ = now;
  }
  return today_;
}

const DateLocale& PosixClock::UserDateLocale() {
  // Read once per clock, so a later setlocale call no longer changes what this returns.
  if (!date_locale_read_) {
    date_locale_ = ReadDateLocale();
    date_locale_read_ = true;
  }
  return date_locale_;
}

}  // namespace

Clock& DefaultClock() {
  // Built on the first call; every caller then shares the same cached date and locale.
  static PosixClock clock;
  return clock;
}

}  // namespace quillet
