#pragma once

#include <sys/types.h>

#include "platform/rewrite_calls.h"

namespace quillet {

// The Linux system calls behind a file rewrite.
class PosixRewriteCalls : public RewriteCalls {
 public:
  PosixRewriteCalls();

  int ResolveLinks(const std::string& path, std::string* target) override;
  int OpenDirectory(const std::string& path, int* dir) override;
  int OpenSource(int dir, const std::string& name, int* fd) override;
  int StatOpen(int fd, FileStamp* stamp) override;
  int StatName(int dir, const std::string& name, FileStamp* stamp) override;
  bool MayWrite(int dir, const std::string& name, const FileStamp& stamp) override;
  int Read(int fd, char* buf, size_t n, size_t* got) override;
  int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) override;
  int CreateUnnamed(int dir, int* fd) override;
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
  void HoldSignals() override;
  void ReleaseSignals() override;
  int Link(int fd, int dir, const std::string& name) override;
  int Rename(int dir, const std::string& from, const std::string& to) override;
  int Unlink(int dir, const std::string& name) override;
  void Close(int fd) override;
  unsigned ProcessId() override;
  bool NamesOpenFile(const std::string& path, int fd) override;

 private:
  uid_t euid_;
  bool link_by_handle_;  // linkat(AT_EMPTY_PATH) works; else through /proc
  bool link_by_proc_;    // /proc/self/fd is there to link through
};

// Makes every signal whose default action ends the process remove the named
// temporary file in progress first; a closed pipe and a file size limit
// become ordinary write errors.
void InstallFatalSignalCleanup();

// The system sees a path only up to its first NUL, so a path holding one
// would name a shorter path's file; it names none.
bool PathHoldsNul(const std::string& path);

// Writes all of `n` bytes, retrying after interruptions; 0 or an errno value.
int WriteAll(int fd, const char* data, size_t n);

}  // namespace quillet
