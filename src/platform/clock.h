// Today's date and the user's way of writing dates.
#pragma once

#include "platform/date_locale.h"

namespace quillet {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDate Today() = 0;
  virtual const DateLocale& UserDateLocale() = 0;
};

// The system's clock and the locale set by SetUpProcess.
Clock& DefaultClock();

}  // namespace quillet
