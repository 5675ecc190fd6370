// The console frame: the run loop, the option check and lookup, the error report.
#include "console_application.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "text_lines.h"

namespace quillet {
namespace {

// ErrorReport cuts the whole report, its "exception at" header included, to this many characters.
constexpr size_t kMaxReportLength = 255;

// Positions are counted from 1, so index 0 gives "1".
std::string PositionText(size_t index) { return std::to_string(index + 1); }

// The argument as the presence test compares it: without its "-", or its
// "--" and everything from the first "=" on.
std::string Reduced(const std::string& arg) {
  std::string rest = arg.substr(1);
  if (!rest.empty() && rest[0] == '-') {
    rest = rest.substr(1);
    size_t eq = rest.find('=');
    if (eq != std::string::npos) rest.resize(eq);
  }
  return rest;
}

// An empty argument, or one starting with "-", is not taken as a short option's value.
bool CountsAsValue(const std::vector<std::string>& args, size_t index) {
  return index < args.size() && !args[index].empty() && args[index][0] != '-';
}

// The name is what follows "--", cut at the first "="; an entry of `long_options` ending in ":"
// wants "=value". With "config:" listed, "--config=a.cfg" passes and "--config" fails; "--" alone
// gives an empty name, which matches no entry and is reported invalid.
std::string CheckLongOption(const std::string& arg, size_t index,
                            const std::vector<std::string>& long_options) {
  std::string name = arg.substr(2);
  size_t eq = name.find('=');
  bool has_value = eq != std::string::npos;
  if (has_value) name.resize(eq);
  for (const std::string& option : long_options) {
    bool needs_value = !option.empty() && option.back() == ':';
    std::string option_name = needs_value ? option.substr(0, option.size() - 1) : option;
    if (name.empty() || option_name != name) continue;
    if (!needs_value && has_value) {
      return "Option at position " + PositionText(index) + " does not allow an argument: " + name;
    }
    if (needs_value && !has_value) {
      return "Option at position " + PositionText(index) + " needs an argument : " + name;
    }
    return "";
  }
  return "Invalid option at position " + PositionText(index) + ": \"" + name + "\"";
}

// Everything after the last "/", or the whole path when it has none.
std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

ConsoleApplication::ConsoleApplication(std::vector<std::string> args, std::string executable_path,
                                       FileSystem& file_system, Console& streams, Clock& clock,
                                       ConsoleLines::Stream lines)
    : args_(std::move(args)),
      executable_path_(std::move(executable_path)),
      file_system_(file_system),
      streams_(streams),
      clock_(clock),
      console_(streams, FileNameOf(executable_path_), lines) {}

std::string ConsoleApplication::ExeName() const { return FileNameOf(executable_path_); }

// The loop ends only through Terminate, so a DoRun must call it; an exception is reported as the
// error in flight, and DoRun runs again unless stop_on_exception_ is set.
void ConsoleApplication::Run() {
  while (!terminated_) {
    try {
      DoRun();
    } catch (const std::exception&) {
      ReportError(ErrorInFlight());
      if (stop_on_exception_) Terminate();
    }
  }
}

std::string ConsoleApplication::ErrorReport(const RunError& error) {
  char location[16];
  // The location is written as eight upper-case hex digits: 0x1A2B gives "00001A2B".
  std::snprintf(location, sizeof location, "%08X", static_cast<unsigned>(error.location()));
  std::string message = error.what();
  // A message "disk full" becomes "disk full.", so the report reads "exception at 00001A2B:" LF
  // "disk full.".
  if (message.empty() || message.back() != '.') message += '.';
  std::string report = std::string("exception at ") + location + ":\n" + message;
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  return report;
}

void ConsoleApplication::ReportError(const RunError& error) {
  // A run that did not finish says so somewhere: on standard error when
  // standard output is what failed.
  error_reported_ = true;
  std::string report = ErrorReport(error) + "\n";
  // When the console write itself failed, the console cannot carry its own report, so the report
  // goes to standard error whatever this write returns.
  bool console_failed = error.location() == kSiteConsoleWrite;
  if (console_.Write(report) != 0 || console_failed) streams_.WriteStderr(report);
  // The report names no file; standard error does, as other tools say it,
  // and says what ended the run also when no file was at fault (memory).
  // Standard output's own failure went there whole already.
  if (!console_failed && error.location() != kSiteDiffOutput) {
    // The second line drops the final "." and puts the path first, as in "NAME: a.c: disk full";
    // it is left out for console-write and diff-output failures.
    std::string message = error.what();
    if (!message.empty() && message.back() == '.') message.pop_back();
    std::string file = error.path().empty() ? "" : error.path() + ": ";
    streams_.WriteStderr(ExeName() + ": " + file + message + "\n");
  }
  // Subclasses add their lines only after both reports are out.
  AfterErrorReport(error);
}

std::string ConsoleApplication::CheckOptions(const std::string& short_options,
                                             const std::vector<std::string>& long_options) const {
  for (size_t i = 0; i < args_.size(); ++i) {
    const std::string& arg = args_[i];
    // Arguments not starting with "-" are passed over here; a value taken by the option before it
    // is passed over through the ++i below.
    if (arg.empty() || arg[0] != '-') continue;
    // A lone "-" is refused before arg[1] is read.
    if (arg == "-") return "Invalid option at position " + PositionText(i) + ": \"-\"";
    if (arg[1] == '-') {
      std::string error = CheckLongOption(arg, i, long_options);
      if (!error.empty()) return error;
      continue;
    }
    bool consumed_next = false;
    // Each letter of a cluster such as "-vr" is checked on its own against `short_options`.
    for (size_t c = 1; c < arg.size(); ++c) {
      char letter = arg[c];
      // ":" is refused as a letter, since in `short_options` it only marks the letter before it as
      // wanting a value.
      size_t letter_at = letter == ':' ? std::string::npos : short_options.find(letter);
      if (letter_at == std::string::npos) {
        return "Invalid option at position " + PositionText(i) + ": \"" + std::string(1, letter) +
               "\"";
      }
      bool needs_value =
          letter_at + 1 < short_options.size() && short_options[letter_at + 1] == ':';
      if (!needs_value) continue;
      // A letter that wants a value must end its cluster and be followed by a value argument: with
      // "hvr:c:f:", "-vr x" passes and takes "x", while "-rv x" and a final "-r" fail.
      if (c + 1 != arg.size() || !CountsAsValue(args_, i + 1)) {
        return "Option at position " + PositionText(i) +
               " needs an argument : " + std::string(1, letter);
      }
      consumed_next = true;
    }
    if (consumed_next) ++i;  // the value is no option
  }
  return "";
}

// Only a lone letter matches `letter`: "-vr" reduces to "vr" and counts as neither option, while
// "--name=x" reduces to "name".
bool ConsoleApplication::HasOption(char letter, const std::string& name) const {
  for (const std::string& arg : args_) {
    if (arg.empty() || arg[0] != '-') continue;
    std::string reduced = Reduced(arg);
    if (reduced == std::string(1, letter) || reduced == name) return true;
  }
  return false;
}

std::string ConsoleApplication::GetOptionValue(char letter, const std::string& name) const {
  // The short form wins wherever it stands; within a form the last one wins.
  for (const std::string& wanted : {std::string(1, letter), name}) {
    // The scan runs from the end, so the last occurrence of a form is found first.
    for (size_t i = args_.size(); i-- > 0;) {
      const std::string& arg = args_[i];
      if (arg.empty() || arg[0] != '-' || Reduced(arg) != wanted) continue;
      // A long form gives the text after its first "=", or empty text when it has none.
      if (arg.size() >= 2 && arg[1] == '-') {
        size_t eq = arg.find('=');
        return eq == std::string::npos ? "" : arg.substr(eq + 1);
      }
      // A short form takes the next argument unless it starts with "-"; an empty next argument is
      // taken as the value here. With "-c a --config=b", the short form wins and gives "a".
      bool has_next = i + 1 < args_.size() && (args_[i + 1].empty() || args_[i + 1][0] != '-');
      return has_next ? args_[i + 1] : "";
    }
  }
  return "";
}

}  // namespace quillet
