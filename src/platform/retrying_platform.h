// Interrupted calls retried, all of them here: a signal that the process
// handles and survives (a job-control stop, a host's timer) must not end the
// run, pass a file over or make an include look missing. Only a call that
// makes progress in pieces (a long write, a copy) goes on by itself from where
// the signal stopped it, since a retry from the start would repeat bytes.
#pragma once

#include <cerrno>

#include "platform/platform_wrapper.h"

namespace quillet {

// Forwards each call to the target unchanged and makes it again while it returns EINTR. No method
// here tracks partial progress: every retry repeats the call with the same arguments and buffers.
class RetryingPlatform : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;

  // The whole view b is passed again on each retry.
  int WriteStdout(std::string_view b) override {
    return Retry([&] { return target().WriteStdout(b); });
  }
  int WriteStderr(std::string_view b) override {
    return Retry([&] { return target().WriteStderr(b); });
  }
  int StatPath(const std::string& p, FileKind* k) override {
    return Retry([&] { return target().StatPath(p, k); });
  }
  int StatPathStamp(const std::string& p, FileStamp* s) override {
    return Retry([&] { return target().StatPathStamp(p, s); });
  }
  int GetPathAttribute(const std::string& p, const std::string& n, std::string* v) override {
    return Retry([&] { return target().GetPathAttribute(p, n, v); });
  }
  int PathOfOpen(int fd, std::string* p) override {
    return Retry([&] { return target().PathOfOpen(fd, p); });
  }
  int ListDir(int d, std::vector<DirEntry>* e) override {
    return Retry([&] { return target().ListDir(d, e); });
  }
  int NamesOpenFile(const std::string& p, int fd, bool* names) override {
    return Retry([&] { return target().NamesOpenFile(p, fd, names); });
  }
  // Out values such as *sub, *fd or *may hold whatever the last attempt stored.
  int OpenSubdirectory(int d, const std::string& n, int* sub) override {
    return Retry([&] { return target().OpenSubdirectory(d, n, sub); });
  }
  int MayWrite(int d, const std::string& n, const FileStamp& s, bool* may) override {
    return Retry([&] { return target().MayWrite(d, n, s, may); });
  }
  int GroupsOf(unsigned uid, std::vector<unsigned>* g) override {
    return Retry([&] { return target().GroupsOf(uid, g); });
  }
  int ResolveLinks(const std::string& p, std::string* t) override {
    return Retry([&] { return target().ResolveLinks(p, t); });
  }
  int OpenRead(const std::string& p, int* fd) override {
    return Retry([&] { return target().OpenRead(p, fd); });
  }
  int OpenDirectory(const std::string& p, int* dir) override {
    return Retry([&] { return target().OpenDirectory(p, dir); });
  }
  int TraitsOf(int dir, DirectoryTraits* t) override {
    return Retry([&] { return target().TraitsOf(dir, t); });
  }
  int OpenSource(int dir, const std::string& n, int* fd) override {
    return Retry([&] { return target().OpenSource(dir, n, fd); });
  }
  int StatOpen(int fd, FileStamp* s) override {
    return Retry([&] { return target().StatOpen(fd, s); });
  }
  int StatName(int dir, const std::string& n, FileStamp* s) override {
    return Retry([&] { return target().StatName(dir, n, s); });
  }
  // Read and ReadAt are retried with the same buffer and offset, and *got reports only the last
  // attempt.
  int Read(int fd, char* buf, size_t n, size_t* got) override {
    return Retry([&] { return target().Read(fd, buf, n, got); });
  }
  int ReadAt(int fd, char* buf, size_t n, uint64_t at, size_t* got) override {
    return Retry([&] { return target().ReadAt(fd, buf, n, at, got); });
  }
  int CreateUnnamed(int dir, unsigned mode, int* fd) override {
    return Retry([&] { return target().CreateUnnamed(dir, mode, fd); });
  }
  int CreateNamed(int dir, const std::string& n, int* fd) override {
    return Retry([&] { return target().CreateNamed(dir, n, fd); });
  }
  // Write and CopyPrefix carry no count either, so a retry starts again at data and at the first
  // byte of `from`.
  int Write(int fd, const char* data, size_t n) override {
    return Retry([&] { return target().Write(fd, data, n); });
  }
  int CopyPrefix(int from, int to, uint64_t n) override {
    return Retry([&] { return target().CopyPrefix(from, to, n); });
  }
  int Flush(int fd) override {
    return Retry([&] { return target().Flush(fd); });
  }
  int ListAttributes(int fd, std::vector<std::string>* n) override {
    return Retry([&] { return target().ListAttributes(fd, n); });
  }
  int GetAttribute(int fd, const std::string& n, std::string* v) override {
    return Retry([&] { return target().GetAttribute(fd, n, v); });
  }
  int SetAttribute(int fd, const std::string& n, const std::string& v) override {
    return Retry([&] { return target().SetAttribute(fd, n, v); });
  }
  int RemoveAttribute(int fd, const std::string& n) override {
    return Retry([&] { return target().RemoveAttribute(fd, n); });
  }
  int SetOwner(int fd, unsigned uid, unsigned gid) override {
    return Retry([&] { return target().SetOwner(fd, uid, gid); });
  }
  int SetMode(int fd, unsigned mode) override {
    return Retry([&] { return target().SetMode(fd, mode); });
  }
  // Link, Rename and Unlink are retried with the same handle and names.
  int Link(int fd, int dir, const std::string& n) override {
    return Retry([&] { return target().Link(fd, dir, n); });
  }
  int Rename(int dir, const std::string& from, const std::string& to) override {
    return Retry([&] { return target().Rename(dir, from, to); });
  }
  int Unlink(int dir, const std::string& n) override {
    return Retry([&] { return target().Unlink(dir, n); });
  }

 private:
  // Repeats until the result is not EINTR; 0 and every other errno end the loop and are returned.
  template <typename Call>
  static int Retry(Call call) {
    int err;
    do err = call();
    while (err == EINTR);
    return err;
  }
};

}  // namespace quillet
