#include "console.h"

#include <cstring>

#include "platform/current.h"
#include "run_error.h"

namespace quillet {
namespace {
std::string& ProgramName() {
  static std::string name = "quillet";
  return name;
}
}  // namespace

void WriteConsoleLine(const std::string& line) {
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes += line;
  bytes += '\n';
  if (int err = CurrentConsole().WriteStdout(bytes)) RaiseFileError(kSiteConsoleWrite, err, "");
}

void SetProgramName(const std::string& name) { ProgramName() = name; }

void WriteErrorLine(const std::string& text) {
  CurrentConsole().WriteStderr(ProgramName() + ": " + text + "\n");
}

std::string SystemErrorText(int errnum) { return std::strerror(errnum); }

}  // namespace quillet
