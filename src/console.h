// The lines a program prints: its console lines, and its "NAME: text" lines
// on standard error. One object a run, made by the driver and handed to
// whatever prints; nothing below the driver holds one of its own.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace quillet {

class ConsoleLines {
 public:
  // Console lines go to standard output, or to standard error for a program
  // whose standard output carries something else (a diff).
  enum class Stream { kStdout, kStderr };

  ConsoleLines(Console& streams, std::string program_name, Stream lines = Stream::kStdout)
      : streams_(streams), program_name_(std::move(program_name)), lines_(lines) {}

  // One console line; a failed write ends the run like any other
  // input/output error.
  void Line(const std::string& line) const;
  // Bytes as they are on the console's stream; 0 or an errno value.
  int Write(std::string_view bytes) const;
  // "NAME: text" on standard error, as Linux tools say what went wrong; a
  // failure there has nowhere else to be told.
  void Error(const std::string& text) const;

 private:
  Console& streams_;
  std::string program_name_;
  Stream lines_;
};

}  // namespace quillet
