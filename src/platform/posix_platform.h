// The Linux implementation of the platform: the only code in Quillet that
// makes system calls.
#pragma once

#include "platform/platform.h"

namespace quillet {

// Implements the platform with Linux system calls: each int method returns 0 or an errno (or
// kNotRegularFile) and writes its result through the out-pointer. Directories are held as
// path-only handles, and later calls name files relative to them. CreateNamed and Link register
// the name a fatal signal removes; a Rename away from it or an Unlink of it ends that.
// DefaultPlatform hands out a single instance wrapped in a RetryingPlatform.
class PosixPlatform : public Platform {
 public:
  // Reads the effective user once. Linking by handle is first assumed only for root, and linking
  // through /proc only if /proc/self/fd exists.
  PosixPlatform();

  int WriteStdout(std::string_view bytes) override;
  int WriteStderr(std::string_view bytes) override;
  int StatPath(const std::string& path, FileKind* kind) override;
  int StatPathStamp(const std::string& path, FileStamp* stamp) override;
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override;
  int PathOfOpen(int fd, std::string* path) override;
  int ResolveLinks(const std::string& path, std::string* target) override;
  int OpenRead(const std::string& path, int* fd) override;
  int NamesOpenFile(const std::string& path, int fd, bool* names) override;
  int OpenDirectory(const std::string& path, int* dir) override;
  int OpenSubdirectory(int dir, const std::string& name, int* sub) override;
  int ListDir(int dir, std::vector<DirEntry>* entries) override;
  int TraitsOf(int dir, DirectoryTraits* traits) override;
  int OpenSource(int dir, const std::string& name, int* fd) override;
  int StatOpen(int fd, FileStamp* stamp) override;
  int StatName(int dir, const std::string& name, FileStamp* stamp) override;
  int MayWrite(int dir, const std::string& name, const FileStamp& stamp, bool* may) override;
  void Close(int fd) override;
  int Read(int fd, char* buf, size_t n, size_t* got) override;
  int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) override;
  int CreateUnnamed(int dir, unsigned mode, int* fd) override;
  // Fails with ENAMETOOLONG past NAME_MAX. Otherwise creates an owner-only file with O_EXCL while
  // fatal signals are blocked, and watches it.
  int CreateNamed(int dir, const std::string& name, int* fd) override;
  int Write(int fd, const char* data, size_t n) override;
  int CopyPrefix(int from, int to, uint64_t n) override;
  // Leaves fd open and reports only what closing a duplicate returns.
  int Flush(int fd) override;
  int ListAttributes(int fd, std::vector<std::string>* names) override;
  int GetAttribute(int fd, const std::string& name, std::string* value) override;
  int SetAttribute(int fd, const std::string& name, const std::string& value) override;
  int RemoveAttribute(int fd, const std::string& name) override;
  int SetOwner(int fd, unsigned uid, unsigned gid) override;
  int SetMode(int fd, unsigned mode) override;
  // An ENOENT or EPERM from linking by handle clears link_by_handle_ for every later call. It then
  // falls back to /proc, or returns EPERM without it.
  int Link(int fd, int dir, const std::string& name) override;
  int Rename(int dir, const std::string& from, const std::string& to) override;
  int Unlink(int dir, const std::string& name) override;
  unsigned ProcessId() override;
  unsigned UserId() override;
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override;
  LocalDate Today() override;
  const DateLocale& UserDateLocale() override;

 private:
  unsigned euid_;
  bool link_by_handle_;  // linkat(AT_EMPTY_PATH) works; else through /proc
  bool link_by_proc_;    // /proc/self/fd is there to link through
  bool date_locale_read_ = false;
  DateLocale date_locale_;
  // Starts at -1 so that the first Today() always computes the date.
  int64_t today_at_ = -1;  // the second `today_` was taken at
  LocalDate today_{};
};

}  // namespace quillet
