// The one seam between Quillet and the file system. Every file-system call
// the program makes goes through a FileSystem; its open calls hand out
// objects that know the path they were reached by: a file being read, a new
// file being written, a directory. The Linux implementation is the only code
// that makes system calls; tests wrap it (FileSystemWrapper) to make any one
// call fail, or put a file system in memory in its place.
//
// Every call returns 0 or an errno value, unless it says otherwise. A call
// that a signal interrupts returns EINTR; the calls that move bytes in pieces
// say how far they got, so that the one retry policy (retrying_file_system.h)
// goes on from there instead of repeating bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_locale.h"

namespace quillet {

// What a path names. Links are followed by Stat, never by List.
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

// `name` in the directory `dir`, as a path.
std::string PathIn(const std::string& dir, const std::string& name);

// A regular file open to be read; closed with the object.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // The path it was opened by.
  virtual const std::string& path() const = 0;
  // Reads from the file position; *got == 0 at the end of the file.
  virtual int Read(char* buf, size_t n, size_t* got) = 0;
  // Reads n bytes at `offset`, fewer only at the end of the file, and leaves
  // the position alone. On an error, *got bytes were read before it.
  virtual int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) = 0;
  virtual int Stat(FileStamp* stamp) = 0;
  // Access: extended attributes, POSIX ACLs among them (system.posix_acl_access).
  virtual int ListAttributes(std::vector<std::string>* names) = 0;
  virtual int GetAttribute(const std::string& name, std::string* value) = 0;
  // The path the file is reached by now, every link resolved.
  virtual int ResolvedPath(std::string* path) = 0;
};

class Directory;

// A new file being written: the new text of a source, or a file to hold
// bytes for a while. Closed with the object; an unnamed one vanishes then.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Its directory's path and its name; only the directory's, with a "/",
  // while it has none.
  virtual const std::string& path() const = 0;
  // Writes all `n` bytes; on an error, *done bytes went out before it.
  virtual int Write(const char* data, size_t n, size_t* done) = 0;
  // Appends the `n` bytes of `from` at `offset`; ENODATA when `from` has
  // fewer (another program shortened it). On an error, *done bytes were
  // appended before it.
  virtual int Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) = 0;
  // Reads back what was written, as InputFile::ReadAt does.
  virtual int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) = 0;
  // Surfaces the write errors that some file systems report only at close.
  virtual int Flush() = 0;
  virtual int Stat(FileStamp* stamp) = 0;
  // Access: extended attributes, owner, group and mode.
  virtual int ListAttributes(std::vector<std::string>* names) = 0;
  virtual int SetAttribute(const std::string& name, const std::string& value) = 0;
  virtual int RemoveAttribute(const std::string& name) = 0;
  virtual int SetOwner(unsigned uid, unsigned gid) = 0;
  virtual int SetMode(unsigned mode) = 0;
  // Gives the unnamed file the name `name` in `dir` (EEXIST when taken);
  // until Rename or Unlink ends that name, a signal that ends the process
  // and can be caught removes it first.
  virtual int LinkInto(Directory& dir, const std::string& name) = 0;
  // *names: `path` names this file.
  virtual int IsNamedBy(const std::string& path, bool* names) = 0;
};

// A directory, open so that its names are looked up in it and not again
// along its path.
class Directory {
 public:
  virtual ~Directory() = default;
  // The path it was opened by, or its parent's and its name.
  virtual const std::string& path() const = 0;
  // Entries, "." and ".." left out, in ascending byte order.
  virtual int List(std::vector<DirEntry>* entries) = 0;
  // The directory `name`; ENOTDIR or ELOOP when it is anything else, a
  // symbolic link included, which is not followed.
  virtual int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) = 0;
  virtual int Traits(DirectoryTraits* traits) = 0;
  // ELOOP when `name` is a symbolic link, which is not followed;
  // kNotRegularFile when it is no regular file, which is not opened in a way
  // that could wait.
  virtual int OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) = 0;
  // Of the entry itself, a symbolic link not followed.
  virtual int StatName(const std::string& name, FileStamp* stamp) = 0;
  // *may is false when the user may not write the file, or its bits ask to
  // leave it alone; also when the answer is an error.
  virtual int MayWrite(const std::string& name, const FileStamp& stamp, bool* may) = 0;
  // A file without a name here, made with the permission bits `mode` (which
  // the creation mask or a default ACL may narrow), readable and writable:
  // nobody but this process can open it until LinkInto names it. EOPNOTSUPP
  // where the file system or the system cannot make unnamed files and name
  // them later.
  virtual int CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) = 0;
  // The same under `name`, which must not exist yet, readable and writable
  // by its owner only. Until Rename or Unlink ends it, any signal that ends
  // the process and can be caught removes the file first.
  virtual int CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& name) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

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
  // A regular file, opened without waiting: kNotRegularFile for anything else.
  virtual int OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) = 0;
  virtual int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) = 0;

  // Tells apart the temporary names of several runs in one directory.
  virtual unsigned ProcessId() = 0;
  // Users. The user the run acts as, and the groups of a user (the primary
  // one first); none for a user the system has no entry for.
  virtual unsigned UserId() = 0;
  virtual int GroupsOf(unsigned uid, std::vector<unsigned>* groups) = 0;
};

// The Linux file system, with interrupted calls retried.
FileSystem& DefaultFileSystem();

// Once, before anything else: a closed standard stream is held open so that
// no file takes its number, fatal signals remove a half-made named file,
// a closed pipe or a file size limit become ordinary write errors, the
// user's locale is set, and the heap keeps a little memory from one file to
// the next.
void SetUpProcess();

}  // namespace quillet
