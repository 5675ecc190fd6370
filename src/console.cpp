// Console lines and standard error lines, through the platform.
#include "console.h"

#include "run_error.h"

namespace quillet {

// The line and its LF go out as one write; a nonzero errno becomes a file error at the
// console-write site, which ReportError then repeats on standard error.
void ConsoleLines::Line(const std::string& line) const {
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes += line;
  bytes += '\n';
  if (int err = Write(bytes)) RaiseFileError(kSiteConsoleWrite, err, "");
}

int ConsoleLines::Write(std::string_view bytes) const {
  return lines_ == Stream::kStdout ? streams_.WriteStdout(bytes) : streams_.WriteStderr(bytes);
}

// The result of this write is dropped.
void ConsoleLines::Error(const std::string& text) const {
  streams_.WriteStderr(program_name_ + ": " + text + "\n");
}

}  // namespace quillet
