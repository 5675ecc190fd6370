// A small console application frame: the run loop, the command-line option
// check, presence test and value lookup, the stop request and the report of
// an error that ends the run.
#pragma once

#include <string>
#include <vector>

#include "console.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "run_error.h"

namespace quillet {

class ConsoleApplication {
 public:
  // `args` are the arguments after the program's name. The run goes through
  // `file_system`, `streams` and `clock`; its console lines go to `lines`.
  ConsoleApplication(std::vector<std::string> args, std::string executable_path,
                     FileSystem& file_system = DefaultFileSystem(),
                     Console& streams = DefaultConsole(), Clock& clock = DefaultClock(),
                     ConsoleLines::Stream lines = ConsoleLines::Stream::kStdout);
  virtual ~ConsoleApplication() = default;

  // Calls DoRun until a stop has been requested.
  void Run();
  FileSystem& file_system() { return file_system_; }
  Clock& clock() { return clock_; }
  const ConsoleLines& console() const { return console_; }

  int ParamCount() const { return static_cast<int>(args_.size()); }
  const std::vector<std::string>& Args() const { return args_; }
  // The file name of the running program, as it was started.
  std::string ExeName() const;

  // Checks every argument; returns empty text or the first error's message.
  // `short_options` is like "hvr:c:f:"; a long name ending in ":" needs a value.
  std::string CheckOptions(const std::string& short_options,
                           const std::vector<std::string>& long_options) const;
  bool HasOption(char letter, const std::string& name) const;
  std::string GetOptionValue(char letter, const std::string& name) const;

  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  void SetStopOnException(bool stop) { stop_on_exception_ = stop; }
  // An error ended a run step and was reported.
  bool ErrorReported() const { return error_reported_; }

  // "exception at XXXXXXXX:" LF message "." cut to 255 characters.
  static std::string ErrorReport(const RunError& error);

 protected:
  virtual void DoRun() {}
  // The one place an error that ends a run step becomes its report: on the
  // console ("exception at"), and on standard error with its path.
  void ReportError(const RunError& error);
  // Called after the report of an error that ended a run step, to say more
  // on standard error.
  virtual void AfterErrorReport(const RunError& /*error*/) {}

 private:
  std::vector<std::string> args_;
  std::string executable_path_;
  FileSystem& file_system_;
  Console& streams_;
  Clock& clock_;
  ConsoleLines console_;
  bool terminated_ = false;
  bool stop_on_exception_ = false;
  bool error_reported_ = false;
};

}  // namespace quillet
