// The Linux file system, its calls made as they are: the only code in
// Quillet besides the console and the clock that makes system calls. A
// call a signal interrupts returns EINTR; DefaultFileSystem() retries it.
#pragma once

#include <cstdint>

#include "platform/file_system.h"

namespace quillet {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();

  int StatPath(const std::string& path, FileKind* kind) override;
  int ResolveLinks(const std::string& path, std::string* target) override;
  int StatPathStamp(const std::string& path, FileStamp* stamp) override;
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override;
  int OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) override;
  int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) override;
  unsigned ProcessId() override;
  unsigned UserId() override { return euid_; }
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override;

  // Linking an unnamed file: by its handle, which needs a capability, or
  // through /proc.
  struct LinkWays {
    bool by_handle;  // linkat(AT_EMPTY_PATH) works, as far as is known
    bool by_proc;    // /proc/self/fd is there to link through
  };

 private:
  unsigned euid_;
  LinkWays link_ways_;
};

// Appends the `n` bytes of the file open as `from` at `offset` to the file
// open as `to`, as OutputFile::Copy does: through the kernel, or through a
// buffer where the kernel cannot (an output opened for appending).
int CopyFileBytes(int from, int to, uint64_t offset, uint64_t n, uint64_t* done);

}  // namespace quillet
