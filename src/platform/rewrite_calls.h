// The file-system calls that replacing one file is made of. Each step works
// relative to the handle of the file's directory, so that a directory renamed
// meanwhile changes nothing. The Linux implementation makes the calls; tests
// wrap it to make any one of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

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

// Every call returns 0 or an errno value, unless it says otherwise.
class RewriteCalls {
 public:
  virtual ~RewriteCalls() = default;

  // The file a chain of symbolic links ends at; `path` itself when it is none.
  virtual int ResolveLinks(const std::string& path, std::string* target) = 0;
  virtual int OpenDirectory(const std::string& path, int* dir) = 0;
  virtual int OpenSource(int dir, const std::string& name, int* fd) = 0;
  virtual int StatOpen(int fd, FileStamp* stamp) = 0;
  // Of the entry itself, a symbolic link not followed.
  virtual int StatName(int dir, const std::string& name, FileStamp* stamp) = 0;
  // False when the user may not write the file, or its bits ask to leave it alone.
  virtual bool MayWrite(int dir, const std::string& name, const FileStamp& stamp) = 0;

  // Reads from the file position; *got == 0 at the end of the file.
  virtual int Read(int fd, char* buf, size_t n, size_t* got) = 0;
  // Reads at `offset`, leaving the file position alone.
  virtual int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) = 0;

  // A file without a name in `dir`, readable and writable by its owner
  // only until its access is copied from the source. EOPNOTSUPP where the
  // file system or the system cannot make unnamed files and name them later.
  virtual int CreateUnnamed(int dir, int* fd) = 0;
  // The same under `name`, which must not exist yet. Until Rename or Unlink
  // ends it, any signal that ends the process and can be caught removes the
  // file first.
  virtual int CreateNamed(int dir, const std::string& name, int* fd) = 0;
  virtual int Write(int fd, const char* data, size_t n) = 0;
  // Appends the first `n` bytes of `from` to `to`; ENODATA when `from` has
  // fewer (another program shortened it).
  virtual int CopyPrefix(int from, int to, uint64_t n) = 0;
  // Surfaces the write errors that some file systems report only at close.
  virtual int Flush(int fd) = 0;

  // Extended attributes, POSIX ACLs among them (system.posix_acl_access).
  virtual int ListAttributes(int fd, std::vector<std::string>* names) = 0;
  virtual int GetAttribute(int fd, const std::string& name, std::string* value) = 0;
  virtual int SetAttribute(int fd, const std::string& name, const std::string& value) = 0;
  virtual int RemoveAttribute(int fd, const std::string& name) = 0;
  virtual int SetOwner(int fd, unsigned uid, unsigned gid) = 0;
  virtual int SetMode(int fd, unsigned mode) = 0;

  // Holds back the signals that end the process, so that no name given to a
  // complete file is left behind between Link and Rename.
  virtual void HoldSignals() = 0;
  virtual void ReleaseSignals() = 0;
  // Gives the unnamed file `fd` the name `name` in `dir`; EEXIST when taken.
  virtual int Link(int fd, int dir, const std::string& name) = 0;
  virtual int Rename(int dir, const std::string& from, const std::string& to) = 0;
  virtual int Unlink(int dir, const std::string& name) = 0;
  virtual void Close(int fd) = 0;

  // Tells apart the temporary names of several runs in one directory.
  virtual unsigned ProcessId() = 0;
  // True when `path` names the file open as `fd`.
  virtual bool NamesOpenFile(const std::string& path, int fd) = 0;
};

}  // namespace quillet
