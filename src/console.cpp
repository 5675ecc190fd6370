#include "console.h"

#include "platform/platform.h"
#include "run_error.h"

namespace quillet {
namespace {
std::string g_program_name = "quillet";
}

void WriteConsoleLine(const std::string& line) {
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes += line;
  bytes += '\n';
  if (int err = CurrentPlatform().WriteStdout(bytes)) RaiseFileError(kSiteConsoleWrite, err, "");
}

void SetProgramName(const std::string& name) { g_program_name = name; }

void WriteErrorLine(const std::string& path, const std::string& message) {
  std::string text = g_program_name + ": ";
  if (!path.empty()) text += path + ": ";
  text += message;
  text += '\n';
  CurrentPlatform().WriteStderr(text);
}

}  // namespace quillet
