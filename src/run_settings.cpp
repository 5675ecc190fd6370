// Today's texts for a run's date flags.
#include "run_settings.h"

#include "flags.h"
#include "short_date.h"

namespace quillet {

RunDates DatesOfToday(Clock& clock) {
  const LocalDate today = clock.Today();
  const DateLocale& locale = clock.UserDateLocale();
  return {RenderShortDate(ShortDateFormatOf(locale), today, locale), GET_MONTH_NAME(today),
          GET_YEAR(today)};
}

}  // namespace quillet
