// Errors that end a run: a failed file operation anywhere below the run step
// is raised as a RunError and reported by the application frame.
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

// `dir_missing`: the operation found no directory where `path` has one, which
// the caller knows from the step that failed.
[[noreturn]] void RaiseFileError(uint32_t location, int errnum, const std::string& path,
                                 bool dir_missing = false);

}  // namespace quillet
