// The run told on the console as quillet tells it: each event of the
// engine becomes its lines, progress lines only in console mode and detail
// lines only with -v.
#pragma once

#include <cstdint>

#include "console.h"
#include "run_report.h"

namespace quillet {

class ConsoleReport : public RunReport {
 public:
  // `options` is the run's options byte.
  ConsoleReport(const ConsoleLines& console, uint8_t options);

  bool WantsDetail() const override { return detail_; }
  void SearchStarted(const std::string& files, const std::string& dir) override;
  void FileFound(const std::string& path) override;
  void SearchFinished(size_t count) override;
  void RefreshNotice(const std::string& line) override;
  void FileStarted(const std::string& path) override;
  void FileNotRegular(const std::string& path) override;
  void HeaderMarkerFound() override;
  void FlagsReplaced(unsigned count) override;
  void StampedHeaderFound(bool up_to_date) override;
  void HeaderAdded() override;
  void IncludeDropped(const IncludeLeftOut& what) override;
  void FileDone(const std::string& path, const RewriteOutcome& outcome) override;
  void NewTextLeftBehind(const std::string& path) override;

 protected:
  const ConsoleLines& console() const { return console_; }
  bool progress() const { return progress_; }

 private:
  const ConsoleLines& console_;
  bool progress_;  // the search and "Processing" lines
  bool detail_;    // -v in console mode
};

}  // namespace quillet
