// quillet-diff: what a quillet run would change, as a unified diff on
// standard output, changing nothing. It takes quillet's options, reads the
// same description, lists the same files and runs the same engine; what
// quillet prints goes to standard error. Exit status as diff(1) has it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory_cache.h"
#include "header_refresh.h"
#include "quillet.h"
#include "read_access.h"

namespace quillet {

class TDiffApplication : public TMyApplication {
 public:
  // quillet's lines go to standard error, unless `lines` says otherwise.
  TDiffApplication(std::vector<std::string> args, std::string executable_path,
                   FileSystem& file_system = DefaultFileSystem(),
                   Console& streams = DefaultConsole(), Clock& clock = DefaultClock(),
                   ConsoleLines::Stream lines = ConsoleLines::Stream::kStderr);
  ~TDiffApplication() override;
  void WriteHelp() override;
  // 0: no file would change; 1: some would; 2: trouble.
  int ExitStatus() const;
  // quillet's lines on standard error, and what a pass read of its includes.
  class DiffReport;

 protected:
  void DoRun() override;
  const std::vector<std::string>& LongOptions() const override;
  std::optional<RunError> ProcessFiles(const std::vector<std::string>& files) override;
  std::unique_ptr<RunReport> MakeReport() override;
  // Quiet unless asked: standard error carries warnings, notices and errors.
  bool ShowsProgress() const override;
  // A failed standard output is told where it is written.
  void AfterErrorReport(const RunError& /*error*/) override {}

 private:
  bool DiffFile(const RunSettings& settings, const std::string& path, DirectoryCache& dirs,
                ReaderCache& readers);
  // The file gives no diff, and the run's exit status says so; standard
  // error says `why`, unless it is "" (told already).
  void FileFailed(const std::string& path, const std::string& why);
  int WriteOut(std::string_view bytes);
  int FlushOut();
  int Emit(std::string_view bytes);
  void DropFileInProgress();
  void Spill();
  void WriteSpilled();
  void DropSpilled();

  Console& output_;                    // standard output, where the diff goes
  DiffReport* diff_report_ = nullptr;  // the run's report, made with the options
  std::string file_in_progress_;
  std::string out_buffer_;
  // Where the file in progress begins in out_buffer_; npos once a part of it
  // has gone out.
  size_t file_starts_at_ = std::string::npos;
  std::unique_ptr<OutputFile> spill_;  // the unnamed file that holds the start of a large diff
  uint64_t spilled_ = 0;               // bytes in it
  bool name_only_ = false;
  bool help_asked_ = false;
  bool usage_error_ = false;
  bool output_failed_ = false;
  bool any_change_ = false;
  bool file_failed_ = false;              // some file or directory could not be compared
  std::optional<HeaderRefresh> refresh_;  // the headers to refresh, when asked for
};

// The path of a file as the diff's headers name it: without "." components,
// empty ones ("//") or a trailing "/", which git apply refuses.
std::string PathInDiff(const std::string& path);

// Runs one whole quillet-diff run; returns its exit status.
int RunQuilletDiff(int argc, char** argv);

}  // namespace quillet
