// A platform for in-process tests: the real one underneath, with a fixed
// clock and date locale, the console captured, and failures injected into
// chosen calls (so that they fail even for root), all from one fault table.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform_wrapper.h"
#include "platform/posix_platform.h"

namespace quillet::testing {

// The calls a fault can hit. A call on a handle is matched by the path the
// handle was opened with; the new text of a source "dir/a.c" goes by its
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

class FakePlatform : public PlatformWrapper {
 public:
  FakePlatform();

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

  int WriteStdout(std::string_view bytes) override;
  int WriteStderr(std::string_view bytes) override {
    err_.append(bytes);
    return 0;
  }
  int StatPath(const std::string& path, FileKind* kind) override;
  int ResolveLinks(const std::string& path, std::string* target) override;
  int StatPathStamp(const std::string& path, FileStamp* stamp) override;
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override;
  int PathOfOpen(int fd, std::string* path) override;
  int NamesOpenFile(const std::string& path, int fd, bool* names) override;
  int ListDir(int dir, std::vector<DirEntry>* entries) override;
  int OpenRead(const std::string& path, int* fd) override;
  int OpenDirectory(const std::string& path, int* dir) override;
  int OpenSubdirectory(int dir, const std::string& name, int* sub) override;
  int MayWrite(int dir, const std::string& name, const FileStamp& stamp, bool* may) override;
  int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) override;
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override;
  // The run acts as this user, when set: files of other users are another's.
  void SetUserId(unsigned uid) { user_id_ = uid; }
  unsigned UserId() override {
    return user_id_ >= 0 ? static_cast<unsigned>(user_id_) : real_.UserId();
  }
  int TraitsOf(int dir, DirectoryTraits* traits) override;
  int OpenSource(int dir, const std::string& name, int* fd) override;
  int StatName(int dir, const std::string& name, FileStamp* stamp) override;
  void Close(int fd) override;
  int Read(int fd, char* buf, size_t n, size_t* got) override;
  int CreateUnnamed(int dir, unsigned mode, int* fd) override;
  int CreateNamed(int dir, const std::string& name, int* fd) override;
  int Write(int fd, const char* data, size_t n) override;
  int CopyPrefix(int from, int to, uint64_t n) override;
  int Flush(int fd) override;
  int ListAttributes(int fd, std::vector<std::string>* names) override;
  int GetAttribute(int fd, const std::string& name, std::string* value) override;
  int SetAttribute(int fd, const std::string& name, const std::string& value) override;
  int RemoveAttribute(int fd, const std::string& name) override;
  int SetOwner(int fd, unsigned uid, unsigned gid) override;
  int SetMode(int fd, unsigned mode) override;
  // The new text's file looks made as for a user whose umask keeps new files
  // private: the rewrite then always sets the mode, which a fault can refuse.
  int StatOpen(int fd, FileStamp* stamp) override;
  int Link(int fd, int dir, const std::string& name) override;
  int Rename(int dir, const std::string& from, const std::string& to) override;
  int Unlink(int dir, const std::string& name) override;
  LocalDate Today() override { return today_; }
  const DateLocale& UserDateLocale() override { return locale_; }

 private:
  // The error of a fault for `op` on `path` that is still in force, or 0.
  int Fire(Op op, const std::string& path);
  Fault* Find(Op op, const std::string& path);
  std::string PathOf(int fd) const;
  std::string PathIn(int dir, const std::string& name) const;
  int Written(int fd, const char* data, size_t n);

  PosixPlatform real_;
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
  std::map<int, std::string> paths_;  // of the open handles
  std::map<int, size_t> passed_;      // bytes read from or written to a handle
  std::string last_source_;           // the source being rewritten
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
