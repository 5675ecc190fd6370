// The one error type above the platform: what ended a file or a run, as a
// value (the failed call's errno, the place in the code, the path it was
// for). Engine entry points return it; the application frame turns it into
// the error report, in one place. Inside a file's job the line reader and
// writer throw it to leave the job at once, and the job's entry point
// catches it and returns it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillet {

class RunError : public std::runtime_error {
 public:
  RunError(uint32_t location, const std::string& message, std::string path = "", int errnum = 0)
      : std::runtime_error(message), location_(location), path_(std::move(path)), errnum_(errnum) {}
  uint32_t location() const { return location_; }
  // The file the failed operation was for; empty when none (the console).
  const std::string& path() const { return path_; }
  // The system's error number of the failed operation; 0 when none.
  int errnum() const { return errnum_; }

 private:
  uint32_t location_;
  std::string path_;
  int errnum_;
};

// Code locations shown in the error report: one per place that can fail.
enum FailureSite : uint32_t {
  kSiteConsoleWrite = 0x00401010,
  kSiteOutOfMemory = 0x00401020,
  kSiteUnexpected = 0x00401030,
  kSiteDescOpen = 0x00402010,
  kSiteSourceOpen = 0x00403010,
  kSiteSourceRead = 0x00403020,
  kSiteTempWrite = 0x00403040,
  kSiteTempClose = 0x00403050,
  kSiteReplace = 0x00403060,
  kSiteIncludeRead = 0x00404010,
  kSiteDiffOutput = 0x00405010,  // quillet-diff's standard output
};

// The run-time error code of a failed file operation, 0 when its errno has
// none. `dir_missing` tells a missing file (2) from a missing directory on
// its path (3).
int FileErrorCode(int errnum, bool dir_missing);
std::string FileErrorMessage(int code);
std::string UnknownErrorMessage(int number);
// The system's words for an errno value ("Broken pipe").
std::string SystemErrorText(int errnum);

// The error of a failed file operation. `dir_missing`: the operation found
// no directory where `path` has one, which the caller knows from the step
// that failed.
RunError FileError(uint32_t location, int errnum, const std::string& path,
                   bool dir_missing = false);
// The same, thrown: for the line reader and writer, deep inside a job.
[[noreturn]] void RaiseFileError(uint32_t location, int errnum, const std::string& path,
                                 bool dir_missing = false);

// Inside a handler: the exception in progress as the error to report, memory
// exhaustion (a text longer than memory can hold too) as the error of the
// file at `path`, so that its report names the file, and anything else by
// its own text.
RunError ErrorInFlight(const std::string& path = "");

}  // namespace quillet
