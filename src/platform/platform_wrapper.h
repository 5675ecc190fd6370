// A platform that hands every call to another one: derive from it and
// override only the calls to change.
#pragma once

#include "platform/platform.h"

namespace quillet {

// Each override passes its arguments straight to the target and returns the target's result, with
// the target filling any out-parameters. Calls a subclass leaves alone therefore behave exactly
// like the wrapped platform's.
class PlatformWrapper : public Platform {
 public:
  // Only a reference is stored: the target is neither copied nor owned, so it must outlive the
  // wrapper. `explicit` stops a Platform from turning into a wrapper implicitly.
  explicit PlatformWrapper(Platform& target) : target_(target) {}
  // An override calls through this for the part it keeps. Calling the same method on `this` would
  // dispatch back to the override itself.
  Platform& target() { return target_; }

  // Adds no checks of its own: the error codes an override sees are exactly the codes the target
  // returns.
  int WriteStdout(std::string_view bytes) override { return target_.WriteStdout(bytes); }
  int WriteStderr(std::string_view bytes) override { return target_.WriteStderr(bytes); }
  int StatPath(const std::string& path, FileKind* kind) override {
    return target_.StatPath(path, kind);
  }
  int StatPathStamp(const std::string& path, FileStamp* stamp) override {
    return target_.StatPathStamp(path, stamp);
  }
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override {
    return target_.GetPathAttribute(path, name, value);
  }
  int PathOfOpen(int fd, std::string* path) override { return target_.PathOfOpen(fd, path); }
  int ResolveLinks(const std::string& path, std::string* target) override {
    return target_.ResolveLinks(path, target);
  }
  int OpenRead(const std::string& path, int* fd) override { return target_.OpenRead(path, fd); }
  int NamesOpenFile(const std::string& path, int fd, bool* names) override {
    return target_.NamesOpenFile(path, fd, names);
  }
  int OpenDirectory(const std::string& path, int* dir) override {
    return target_.OpenDirectory(path, dir);
  }
  int OpenSubdirectory(int dir, const std::string& name, int* sub) override {
    return target_.OpenSubdirectory(dir, name, sub);
  }
  int ListDir(int dir, std::vector<DirEntry>* entries) override {
    return target_.ListDir(dir, entries);
  }
  int TraitsOf(int dir, DirectoryTraits* traits) override { return target_.TraitsOf(dir, traits); }
  int OpenSource(int dir, const std::string& name, int* fd) override {
    return target_.OpenSource(dir, name, fd);
  }
  int StatOpen(int fd, FileStamp* stamp) override { return target_.StatOpen(fd, stamp); }
  int StatName(int dir, const std::string& name, FileStamp* stamp) override {
    return target_.StatName(dir, name, stamp);
  }
  // Takes the stamp by reference and hands on that same object, so the target sees what the caller
  // passed.
  int MayWrite(int dir, const std::string& name, const FileStamp& stamp, bool* may) override {
    return target_.MayWrite(dir, name, stamp, may);
  }
  // Returns nothing, so neither the target nor an override can report a failed close through this
  // call.
  void Close(int fd) override { target_.Close(fd); }
  int Read(int fd, char* buf, size_t n, size_t* got) override {
    return target_.Read(fd, buf, n, got);
  }
  int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) override {
    return target_.ReadAt(fd, buf, n, offset, got);
  }
  int CreateUnnamed(int dir, unsigned mode, int* fd) override {
    return target_.CreateUnnamed(dir, mode, fd);
  }
  int CreateNamed(int dir, const std::string& name, int* fd) override {
    return target_.CreateNamed(dir, name, fd);
  }
  int Write(int fd, const char* data, size_t n) override { return target_.Write(fd, data, n); }
  int CopyPrefix(int from, int to, uint64_t n) override { return target_.CopyPrefix(from, to, n); }
  int Flush(int fd) override { return target_.Flush(fd); }
  int ListAttributes(int fd, std::vector<std::string>* names) override {
    return target_.ListAttributes(fd, names);
  }
  int GetAttribute(int fd, const std::string& name, std::string* value) override {
    return target_.GetAttribute(fd, name, value);
  }
  int SetAttribute(int fd, const std::string& name, const std::string& value) override {
    return target_.SetAttribute(fd, name, value);
  }
  int RemoveAttribute(int fd, const std::string& name) override {
    return target_.RemoveAttribute(fd, name);
  }
  int SetOwner(int fd, unsigned uid, unsigned gid) override {
    return target_.SetOwner(fd, uid, gid);
  }
  int SetMode(int fd, unsigned mode) override { return target_.SetMode(fd, mode); }
  int Link(int fd, int dir, const std::string& name) override {
    return target_.Link(fd, dir, name);
  }
  int Rename(int dir, const std::string& from, const std::string& to) override {
    return target_.Rename(dir, from, to);
  }
  int Unlink(int dir, const std::string& name) override { return target_.Unlink(dir, name); }
  unsigned ProcessId() override { return target_.ProcessId(); }
  unsigned UserId() override { return target_.UserId(); }
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override {
    return target_.GroupsOf(uid, groups);
  }
  // Whatever caching the target does still applies, since the wrapper keeps no state of its own.
  LocalDate Today() override { return target_.Today(); }
  // The reference comes from the target, so it stays valid as long as the target keeps that
  // object, not as long as the wrapper lives.
  const DateLocale& UserDateLocale() override { return target_.UserDateLocale(); }

 private:
  // Being a reference, it can never be reseated: the wrapper cannot be assigned, and a copy of it
  // forwards to the same target.
  Platform& target_;
};

}  // namespace quillet
