// The one seam between Quillet and the operating system: every file-system
// call the program makes, the console, the clock and the locale. The Linux
// implementation is the only code that makes system calls; tests wrap it
// (PlatformWrapper) to make any one call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// What a path names. Links are followed by Stat, never by ListDir.
enum class FileKind { kMissing, kRegular, kDirectory, kOther };

// Returned by the calls that open a file to read it when the name leads to
// something else than a regular file (a FIFO, a device, a directory): such a
// file is never opened in a way that could wait for a writer. No errno has
// this number.
constexpr int kNotRegularFile = 0x10000;

struct DirEntry {
  std::string name;
  FileKind kind;  // a symbolic link is kOther: the search never follows it
};

struct LocalDate {
  int year;
  int month;    // 1..12
  int day;      // 1..31
  int weekday;  // 0 = Sunday
};

// The user's date conventions. `user_locale` is false when no locale is set
// (C or POSIX), and then the fixed fallback format is used.
struct DateLocale {
  bool user_locale = false;
  std::string short_format;  // strftime style, as the locale gives it
  std::string abbreviated_days[7];
  std::string full_days[7];
  std::string abbreviated_months[12];
  std::string full_months[12];
};

// What tells one version of a file from another, and what a copy must keep.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  unsigned mode = 0;  // permission bits, set-id and sticky bits included
  unsigned uid = 0;
  unsigned gid = 0;
};

// What can differ only from one directory to another, asked once for all
// the files of a directory.
struct DirectoryTraits {
  // The file system reports some write errors only when the last handle of
  // a file is closed (network file systems, FUSE): a file is flushed there.
  bool reports_at_close = true;
  // The directory is append-only or immutable: a file in it can be neither
  // replaced nor a new name in it removed again.
  bool keeps_names = false;
};

// Every call returns 0 or an errno value, unless it says otherwise. `dir` is
// a directory handle from OpenDirectory, `fd` a file handle.
class Platform {
 public:
  virtual ~Platform() = default;

  // The console.
  virtual int WriteStdout(std::string_view bytes) = 0;
  virtual int WriteStderr(std::string_view bytes) = 0;

  // Paths. A path holding a NUL names no file.
  // What `path` names, links followed; kMissing with the errno when it
  // cannot be told.
  virtual int StatPath(const std::string& path, FileKind* kind) = 0;
  FileKind Stat(const std::string& path) {
    FileKind kind = FileKind::kMissing;
    StatPath(path, &kind);
    return kind;
  }
  // The file a chain of symbolic links ends at; `path` itself when it is none.
  virtual int ResolveLinks(const std::string& path, std::string* target) = 0;
  // The stamp of what `path` names, links followed, and an attribute of it
  // (ENODATA when it has none), for the directories on the way to a file.
  virtual int StatPathStamp(const std::string& path, FileStamp* stamp) = 0;
  virtual int GetPathAttribute(const std::string& path, const std::string& name,
                               std::string* value) = 0;
  // The path the open file `fd` was reached by, every link resolved.
  virtual int PathOfOpen(int fd, std::string* path) = 0;
  // A regular file, opened without waiting: kNotRegularFile for anything else.
  virtual int OpenRead(const std::string& path, int* fd) = 0;
  // *names: `path` names the file open as `fd`.
  virtual int NamesOpenFile(const std::string& path, int fd, bool* names) = 0;

  // Handles and what they name.
  virtual int OpenDirectory(const std::string& path, int* dir) = 0;
  // The directory `name` in `dir`; ENOTDIR or ELOOP when it is anything else,
  // a symbolic link included, which is not followed.
  virtual int OpenSubdirectory(int dir, const std::string& name, int* sub) = 0;
  // Entries of a directory, "." and ".." left out, in ascending byte order.
  virtual int ListDir(int dir, std::vector<DirEntry>* entries) = 0;
  virtual int TraitsOf(int dir, DirectoryTraits* traits) = 0;
  // ELOOP when `name` is a symbolic link, which is not followed;
  // kNotRegularFile when it is no regular file, which is not opened in a way
  // that could wait.
  virtual int OpenSource(int dir, const std::string& name, int* fd) = 0;
  virtual int StatOpen(int fd, FileStamp* stamp) = 0;
  // Of the entry itself, a symbolic link not followed.
  virtual int StatName(int dir, const std::string& name, FileStamp* stamp) = 0;
  // *may is false when the user may not write the file, or its bits ask to
  // leave it alone; also when the answer is an error.
  virtual int MayWrite(int dir, const std::string& name, const FileStamp& stamp, bool* may) = 0;
  virtual void Close(int fd) = 0;

  // Reading. Read reads from the file position, *got == 0 at the end of the
  // file; ReadAt reads at `offset` and leaves the position alone.
  virtual int Read(int fd, char* buf, size_t n, size_t* got) = 0;
  virtual int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) = 0;

  // Writing a new file. A file without a name in `dir`, made with the
  // permission bits `mode` (which the creation mask or a default ACL may
  // narrow): nobody but this process can open it until Link names it. EOPNOTSUPP where the file
  // system or the system cannot make unnamed files and name them later.
  virtual int CreateUnnamed(int dir, unsigned mode, int* fd) = 0;
  // The same under `name`, which must not exist yet, readable and writable
  // by its owner only. Until Rename or Unlink ends it, any signal that ends
  // the process and can be caught removes the file first.
  virtual int CreateNamed(int dir, const std::string& name, int* fd) = 0;
  virtual int Write(int fd, const char* data, size_t n) = 0;
  // Appends the first `n` bytes of `from` to `to`; ENODATA when `from` has
  // fewer (another program shortened it).
  virtual int CopyPrefix(int from, int to, uint64_t n) = 0;
  // Surfaces the write errors that some file systems report only at close.
  virtual int Flush(int fd) = 0;

  // Access: extended attributes, POSIX ACLs among them
  // (system.posix_acl_access), owner, group and mode.
  virtual int ListAttributes(int fd, std::vector<std::string>* names) = 0;
  virtual int GetAttribute(int fd, const std::string& name, std::string* value) = 0;
  virtual int SetAttribute(int fd, const std::string& name, const std::string& value) = 0;
  virtual int RemoveAttribute(int fd, const std::string& name) = 0;
  virtual int SetOwner(int fd, unsigned uid, unsigned gid) = 0;
  virtual int SetMode(int fd, unsigned mode) = 0;

  // Names. Link gives the unnamed file `fd` the name `name` in `dir` (EEXIST
  // when taken); until Rename or Unlink ends that name, a signal that ends
  // the process and can be caught removes it first.
  virtual int Link(int fd, int dir, const std::string& name) = 0;
  virtual int Rename(int dir, const std::string& from, const std::string& to) = 0;
  virtual int Unlink(int dir, const std::string& name) = 0;
  // Tells apart the temporary names of several runs in one directory.
  virtual unsigned ProcessId() = 0;

  // Users. The user the run acts as, and the groups of a user (the primary
  // one first); none for a user the system has no entry for.
  virtual unsigned UserId() = 0;
  virtual int GroupsOf(unsigned uid, std::vector<unsigned>* groups) = 0;

  // The clock and the locale.
  virtual LocalDate Today() = 0;
  virtual const DateLocale& UserDateLocale() = 0;
};

// The Linux platform, with interrupted calls retried.
Platform& DefaultPlatform();

// Once, before anything else: a closed standard stream is held open so that
// no file takes its number, fatal signals remove a half-made named file,
// a closed pipe or a file size limit become ordinary write errors, and the
// user's locale is set.
void SetUpProcess();

}  // namespace quillet
