// Standard output and standard error of the process.
#include "platform/console.h"
#include "platform/posix_io.h"
#include "platform/retrying_file_system.h"

namespace quillet {
namespace {

class PosixConsole : public Console {
 public:
  int WriteOut(std::string_view bytes, size_t* done) override {
    return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), done);
  }
  int WriteErr(std::string_view bytes, size_t* done) override {
    return WriteAll(STDERR_FILENO, bytes.data(), bytes.size(), done);
  }
};

}  // namespace

// Both statics are built in order, so the raw console exists before the retrying one that wraps
// it. Callers only ever get the retrying one.
Console& DefaultConsole() {
  static PosixConsole posix;
  static RetryingConsole retrying(posix);
  return retrying;
}

}  // namespace quillet
