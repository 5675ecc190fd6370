// A platform for in-process tests: the real file system underneath, with a
// fixed clock and date locale, standard output captured, and failures
// injected into chosen operations (so that they fail even for root).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_platform.h"

namespace quillet::testing {

enum class Op {
  kStdout,
  kOpenRead,       // of a source or an include
  kRead,           // of a source or an include
  kCreate,         // of the temporary file, named or not ("name.$$$" is its path)
  kCreateUnnamed,  // EOPNOTSUPP here makes the rewrite name its file from the start
  kWrite,          // of the temporary file
  kClose,          // the flush of the temporary file
  kXattrList,      // of the source ("name.c") or the temporary file ("name.$$$")
  kXattrGet,
  kXattrSet,
  kSetAccess,  // the owner or the mode of the temporary file
  kLink,       // of the complete temporary file under its name
  kCheck,      // the look at the source's name just before the rename
  kRename,     // over the source ("name.c" is its path)
  kReadWhole,
  kListDir
};

struct Fault {
  Op op;
  std::string path_suffix;  // the operation's path must end with this ("" = any)
  int err;                  // the errno to return
  size_t after_bytes = 0;   // for kRead, kWrite and kStdout: fail once this many went through
};

// The rewrite's system calls with faults injected. Each rewrite is begun on
// one source; its operations' paths are that source's and its temporary name.
class FaultyRewriteCalls;

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;  // restores the real platform

  void AddFault(Fault fault) { faults_.push_back(std::move(fault)); }
  // Runs `action` (another program's doing) once, after the first read of
  // the source whose path ends with `path_suffix`.
  void WhileRead(std::string path_suffix, std::function<void()> action) {
    while_read_.push_back({std::move(path_suffix), std::move(action)});
  }
  // Runs `action` once, when standard output has taken `after_bytes`.
  void AtOutput(size_t after_bytes, std::function<void()> action) {
    at_output_ = after_bytes;
    output_action_ = std::move(action);
  }
  void SetToday(LocalDate date) { today_ = date; }
  void SetDateLocale(DateLocale locale) { locale_ = std::move(locale); }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  int WriteStdout(std::string_view bytes) override;
  int WriteStderr(std::string_view bytes) override {
    err_.append(bytes);
    return 0;
  }
  FileKind Stat(const std::string& path) override { return real_.Stat(path); }
  int OpenRead(const std::string& path, std::unique_ptr<SequentialFile>* file) override;
  int ReadWholeFile(const std::string& path, std::string* contents) override;
  int BeginRewrite(const std::string& path, std::unique_ptr<FileRewrite>* rewrite) override;
  int ListDir(const std::string& dir, std::vector<DirEntry>* entries) override;
  LocalDate Today() override { return today_; }
  const DateLocale& UserDateLocale() override { return locale_; }

  // The fault for `op` on `path`, or nullptr.
  const Fault* FaultFor(Op op, const std::string& path) const;
  // The action for the source at `path`, handed out once.
  std::function<void()> TakeWhileRead(const std::string& path);

 private:
  PosixPlatform real_;
  std::unique_ptr<FaultyRewriteCalls> rewrite_calls_;
  std::vector<Fault> faults_;
  std::vector<std::pair<std::string, std::function<void()>>> while_read_;
  size_t at_output_ = 0;
  std::function<void()> output_action_;
  LocalDate today_{2025, 12, 9, 2};
  DateLocale locale_;
  std::string out_;
  std::string err_;
};

// The English day and month names of the C locale, no user locale set.
DateLocale CLocaleDateNames();

// Runs the application in-process with these arguments on the current platform.
void RunInProcess(const std::vector<std::string>& args);

}  // namespace quillet::testing
