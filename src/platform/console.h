// Standard output and standard error.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillet {

class Console {
 public:
  virtual ~Console() = default;
  // Write all of `bytes`, or return an errno value with *done bytes gone
  // out before it (EINTR: a signal stopped the write there).
  virtual int WriteOut(std::string_view bytes, size_t* done) = 0;
  virtual int WriteErr(std::string_view bytes, size_t* done) = 0;

  int WriteStdout(std::string_view bytes) {
    size_t done = 0;
    return WriteOut(bytes, &done);
  }
  int WriteStderr(std::string_view bytes) {
    size_t done = 0;
    return WriteErr(bytes, &done);
  }
};

// Standard output and standard error, interrupted writes gone on with.
Console& DefaultConsole();

}  // namespace quillet
