// What one run is, made once by the driver and passed to every file: the
// file system it goes through, where it reports (the report knows the
// options, which decide what it shows), the description loaded and today's
// dates. A file's own state (its path, its
// reader and writer) goes in the file's job, never in a global.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace quillet {

class RunReport;
struct Tprojet;

// The texts of the date flags for the whole run, so that every file of a
// run, and both passes of a comparison, get the same date.
struct RunDates {
  std::string date;   // the user's short date format
  std::string month;  // "Jan".."Dec"
  std::string year;
};

// Today's texts, in the user's date format.
RunDates DatesOfToday(Clock& clock);

struct RunSettings {
  FileSystem& files;
  RunReport& report;
  const Tprojet& description;
  RunDates dates;
};

// What the flags of a line are replaced with: the description's values,
// the file's own path and the run's dates.
struct FlagValues {
  const Tprojet& project;
  const std::string& path;  // the file being completed
  const RunDates& dates;
};

}  // namespace quillet
