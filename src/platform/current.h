// The file system, console and clock of the run in progress, for the
// modules that are not handed them: those its application was given, the
// Linux ones outside a run.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace quillet {

FileSystem& CurrentFileSystem();
Console& CurrentConsole();
Clock& CurrentClock();

// Makes its three current for as long as it lives.
class CurrentForRun {
 public:
  CurrentForRun(FileSystem& file_system, Console& console, Clock& clock);
  ~CurrentForRun();
  CurrentForRun(const CurrentForRun&) = delete;
  CurrentForRun& operator=(const CurrentForRun&) = delete;

 private:
  FileSystem* file_system_;
  Console* console_;
  Clock* clock_;
};

}  // namespace quillet
