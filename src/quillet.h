// The driver: banner, options, help screen, run mode, description and the
// loop over the files to stamp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_application.h"
#include "platform/git_work_tree.h"
#include "run_report.h"
#include "run_settings.h"

namespace quillet {

constexpr uint8_t UNIQUE_FILE = 1;
constexpr uint8_t RECURSIVE = 2;

struct Tconfig {
  std::string FILENAME;  // the project description file
  uint8_t OPTIONS = 0;
};
extern Tconfig CONFIG;

class TMyApplication : public ConsoleApplication {
 public:
  TMyApplication(std::vector<std::string> args, std::string executable_path,
                 FileSystem& file_system = DefaultFileSystem(), Console& streams = DefaultConsole(),
                 Clock& clock = DefaultClock(),
                 ConsoleLines::Stream lines = ConsoleLines::Stream::kStdout);
  ~TMyApplication() override;

  void BANNER();
  virtual void WriteHelp();

 protected:
  void DoRun() override;
  // Where the run's events go, made once the options are known.
  virtual std::unique_ptr<RunReport> MakeReport();
  RunReport& report() { return *report_; }
  // What every file of the run is made with; today's date read now.
  RunSettings SettingsForRun();
  // The long options the command line may hold, as CheckOptions takes them.
  virtual const std::vector<std::string>& LongOptions() const;
  // Stamps the listed files in order; a companion program does otherwise.
  // The error that ends the run, when one does.
  virtual std::optional<RunError> ProcessFiles(const std::vector<std::string>& files);
  // The run stopped at an "ERROR" line: an option, the description, the
  // file or the directory was wrong.
  bool StoppedOnError() const { return stopped_on_error_; }
  // What the paths of a search start with; "" when the user named the file.
  const std::string& ListedRoot() const { return listed_root_; }
  // The banner, the search and "Processing" lines and "Job complete !"; a
  // companion program may keep them for -v.
  virtual bool ShowsProgress() const { return true; }
  // Once a run, on standard error: the file's LF line ends became (or, with
  // `would`, would become) CR LF because the description leaves line ends
  // to the default.
  void NoteLineEnds(const std::string& path, bool would);
  // The standard output died: say so in the system's words, and which files
  // the run did not process.
  void AfterErrorReport(const RunError& error) override;

 private:
  bool LoadDescription();
  void ReviewDescriptionFile();
  bool FillFileList(uint8_t mode, std::vector<std::string>& liste);
  std::unique_ptr<GitWorkTree> OpenGitWorkTreeFor(const std::string& dir);
  void StopOnError(const std::string& line);

  std::unique_ptr<RunReport> report_;
  bool stopped_on_error_ = false;
  std::string listed_root_;
  bool line_ends_by_default_ = false;  // the description has no "Line_ends" item
  bool line_ends_noted_ = false;
  // What a run that ends early leaves: nothing told until the files are
  // listed, then the first file not done and how many are left with it.
  bool files_listed_ = false;
  std::string first_left_;
  size_t files_left_ = 0;
};

// Runs one whole program run; the exit status is always 0.
int RunQuillet(int argc, char** argv);

}  // namespace quillet
