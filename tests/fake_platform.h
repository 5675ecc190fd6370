// The file system, console and clock for in-process tests: the real file
// system underneath (or another one), its files and directories wrapped in objects of the
// fake's that carry their path, with a fixed clock and date locale, the
// console captured, and failures injected into chosen calls (so that they
// fail even for root), all from one fault table. A test hands it to what
// it runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system_wrapper.h"
#include "platform/posix_file_system.h"

namespace quillet::testing {

// The calls a fault can hit. A call on an open file or directory is matched
// by the path it was opened with; the new text of a source "dir/a.c" goes by its
// temporary name "dir/a.$$$" from its creation on.
enum class Op {
  kStdout,
  kOpenRead,       // of a source, an include or the description
  kRead,           // of a source or an include
  kCreate,         // of the new text's file, named or not
  kCreateUnnamed,  // EOPNOTSUPP here makes the rewrite name its file from the start
  kWrite,          // of the new text, the copy of the unchanged start included
  kClose,          // the flush at close; a fault here makes the directory one on a
                   // file system that reports errors at close (NFS)
  kXattrList,      // of the source ("a.c") or the new text ("a.$$$")
  kXattrGet,       // also of a directory on the way to an include, by its path
  kXattrSet,       // set or removed
  kSetAccess,      // the owner or the mode of the new text
  kLink,           // of the complete new text under its name
  kCheck,          // the look at the source's name just before the rename
  kRename,         // over the source ("a.c")
  kUnlink,         // of a name the new text had
  kListDir,        // of a directory of the search, by its path with a trailing "/"
  kStat,           // of a path: an include, the description, the searched directory,
                   // a directory on the way to an include
  kOpenDir,        // a directory opened by its path or in its parent
  kTraits,         // what a directory is like
  kMayWrite,       // whether the source may be written
  kSameFile,       // whether an include is the new text itself
  kStatOpen,       // of an open file
  kReadAt,         // of a source or an include, at an offset
  kResolve,        // of a symbolic link the user named, or of an open include's path
  kGroups,         // of the owner of a file
};

struct Fault {
  Op op;
  // The call's path must end with this ("" = any). Plain text keeps the
  // tables of faults free of GCC 12's false -Wmaybe-uninitialized.
  const char* path_suffix;
  int err;                 // the errno to return
  size_t after_bytes = 0;  // for kRead, kWrite and kStdout: fail once this many went through
  int times = -1;          // how many calls it fails; -1 = every one
  int after_calls = 0;     // matching calls that go through before it fails
};

class FakePlatform : public FileSystemWrapper, public Console, public Clock {
 public:
  // Over the Linux file system, its calls made as they are.
  FakePlatform();
  // Over `underneath` (a file system in memory, say), which must outlive it.
  explicit FakePlatform(FileSystem& underneath);
  ~FakePlatform() override;

  void AddFault(Fault fault) { faults_.push_back(std::move(fault)); }
  // Runs `action` (another program's doing) once, after the first read of
  // the source whose path ends with `path_suffix`.
  void WhileRead(std::string path_suffix, std::function<void()> action) {
    while_read_.push_back({std::move(path_suffix), std::move(action)});
  }
  // Runs `action` (another program's doing) once, just before the `nth`
  // call of `op` (counted from 1) on a path ending with `path_suffix`.
  void BeforeCall(Op op, std::string path_suffix, int nth, std::function<void()> action) {
    before_call_.push_back({op, std::move(path_suffix), nth, std::move(action)});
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
  // How many calls each fault failed, in the order they were added.
  std::vector<int> Fired() const;
  // The run acts as this user, when set: files of other users are another's.
  void SetUserId(unsigned uid) { user_id_ = uid; }

  // The console.
  int WriteOut(std::string_view bytes, size_t* done) override;
  int WriteErr(std::string_view bytes, size_t* done) override {
    err_.append(bytes);
    *done = bytes.size();
    return 0;
  }
  // The clock.
  LocalDate Today() override { return today_; }
  const DateLocale& UserDateLocale() override { return locale_; }
  // The file system.
  int StatPath(const std::string& path, FileKind* kind) override;
  int ResolveLinks(const std::string& path, std::string* resolved) override;
  int StatPathStamp(const std::string& path, FileStamp* stamp) override;
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override;
  int OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) override;
  int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) override;
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override;
  unsigned UserId() override {
    return user_id_ >= 0 ? static_cast<unsigned>(user_id_) : target().UserId();
  }

 private:
  friend class FakeInputFile;
  friend class FakeOutputFile;
  friend class FakeDirectory;

  // The error of a fault for `op` on `path` that is still in force, or 0.
  int Fire(Op op, const std::string& path);
  Fault* Find(Op op, const std::string& path);
  bool CloseFaulted() const;
  // Runs the WhileRead action for a read of `path`, if any.
  void AfterRead(const std::string& path);

  PosixFileSystem posix_;
  std::vector<Fault> faults_;
  std::vector<int> fired_;
  std::vector<int> let_through_;
  struct CallHook {
    Op op;
    std::string suffix;
    int nth;
    std::function<void()> action;
    int seen = 0;
  };
  std::vector<CallHook> before_call_;
  std::string last_source_;  // the source being rewritten
  std::vector<std::pair<std::string, std::function<void()>>> while_read_;
  size_t at_output_ = 0;
  std::function<void()> output_action_;
  int64_t user_id_ = -1;
  LocalDate today_{2025, 12, 9, 2};
  DateLocale locale_;
  std::string out_;
  std::string err_;
};

// The English day and month names of the C locale, no user locale set.
DateLocale CLocaleDateNames();

// Runs the application in-process with these arguments on `fake`, its
// interrupted calls retried as the program's are.
void RunInProcess(FakePlatform& fake, const std::vector<std::string>& args);

}  // namespace quillet::testing
