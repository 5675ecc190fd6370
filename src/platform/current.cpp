/*
 * Holds the file system, console and clock that CurrentFileSystem, CurrentConsole and CurrentClock
 * hand out, falling back to the defaults while no CurrentForRun is alive. Each CurrentForRun saves
 * the pointers it replaces and puts them back when destroyed, so nested ones must end in the
 * reverse order they began.
 */
#include "platform/current.h"

namespace quillet {
namespace {
FileSystem* g_file_system = nullptr;
Console* g_console = nullptr;
Clock* g_clock = nullptr;
}  // namespace

FileSystem& CurrentFileSystem() {
  return g_file_system != nullptr ? *g_file_system : DefaultFileSystem();
}
Console& CurrentConsole() { return g_console != nullptr ? *g_console : DefaultConsole(); }
Clock& CurrentClock() { return g_clock != nullptr ? *g_clock : DefaultClock(); }

CurrentForRun::CurrentForRun(FileSystem& file_system, Console& console, Clock& clock)
    : file_system_(g_file_system), console_(g_console), clock_(g_clock) {
  g_file_system = &file_system;
  g_console = &console;
  g_clock = &clock;
}

CurrentForRun::~CurrentForRun() {
  g_file_system = file_system_;
  g_console = console_;
  g_clock = clock_;
}

}  // namespace quillet
