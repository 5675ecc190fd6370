#pragma once

#include <sys/types.h>

#include <ctime>

#include "platform/platform.h"
#include "platform/posix_rewrite_calls.h"

namespace quillet {

// The Linux implementation: the only code in Quillet that makes system calls.
class PosixPlatform : public Platform {
 public:
  PosixPlatform();

  int WriteStdout(std::string_view bytes) override;
  int WriteStderr(std::string_view bytes) override;
  FileKind Stat(const std::string& path) override;
  int OpenRead(const std::string& path, std::unique_ptr<SequentialFile>* file) override;
  int ReadWholeFile(const std::string& path, std::string* contents) override;
  int BeginRewrite(const std::string& path, std::unique_ptr<FileRewrite>* rewrite) override;
  int ListDir(const std::string& dir, std::vector<DirEntry>* entries) override;
  LocalDate Today() override;
  const DateLocale& UserDateLocale() override;

 private:
  DateLocale date_locale_;
  PosixRewriteCalls rewrite_calls_;
  time_t today_at_ = -1;  // the second `today_` was taken at
  LocalDate today_{};
};

}  // namespace quillet
