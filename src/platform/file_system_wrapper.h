// A file system that hands every call to another one, and objects that hand
// every call to another file system's objects: derive from them and
// override only the calls to change. An object passed to a wrapped object's
// call (the file copied from, the directory linked into) reaches the target
// as the target's own object.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace quillet {

// Owns its target and forwards every call to it unchanged, so a test overrides just the one call
// it wants to fail or alter and inherits the rest.
class InputFileWrapper : public InputFile {
 public:
  explicit InputFileWrapper(std::unique_ptr<InputFile> target) : target_(std::move(target)) {}
  // Lets Unwrapped, and a subclass, reach the object this one wraps.
  InputFile& target() { return *target_; }
  // The object of the file system underneath that `file` wraps; `file`
  // itself when it wraps none.
  static InputFile& Unwrapped(InputFile& file);

  const std::string& path() const override { return target_->path(); }
  int Read(char* buf, size_t n, size_t* got) override { return target_->Read(buf, n, got); }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return target_->ReadAt(buf, n, offset, got);
  }
  int Stat(FileStamp* stamp) override { return target_->Stat(stamp); }
  int ListAttributes(std::vector<std::string>* names) override {
    return target_->ListAttributes(names);
  }
  int GetAttribute(const std::string& name, std::string* value) override {
    return target_->GetAttribute(name, value);
  }
  int ResolvedPath(std::string* path) override { return target_->ResolvedPath(path); }

 private:
  std::unique_ptr<InputFile> target_;
};

// Owns its target and forwards every call unchanged, like InputFileWrapper.
class DirectoryWrapper : public Directory {
 public:
  explicit DirectoryWrapper(std::unique_ptr<Directory> target) : target_(std::move(target)) {}
  Directory& target() { return *target_; }
  // Used by OutputFileWrapper::LinkInto to give the target the directory object of its own file
  // system.
  static Directory& Unwrapped(Directory& dir);

  const std::string& path() const override { return target_->path(); }
  int List(std::vector<DirEntry>* entries) override { return target_->List(entries); }
  int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) override {
    return target_->OpenSubdirectory(name, sub);
  }
  int Traits(DirectoryTraits* traits) override { return target_->Traits(traits); }
  int OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) override {
    return target_->OpenSource(name, file);
  }
  int StatName(const std::string& name, FileStamp* stamp) override {
    return target_->StatName(name, stamp);
  }
  int MayWrite(const std::string& name, const FileStamp& stamp, bool* may) override {
    return target_->MayWrite(name, stamp, may);
  }
  int CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) override {
    return target_->CreateUnnamed(mode, file);
  }
  int CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) override {
    return target_->CreateNamed(name, file);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return target_->Rename(from, to);
  }
  int Unlink(const std::string& name) override { return target_->Unlink(name); }

 private:
  std::unique_ptr<Directory> target_;
};

// Needs no Unwrapped of its own: no call of file_system.h takes an OutputFile as an argument, only
// an InputFile (Copy) or a Directory (LinkInto).
class OutputFileWrapper : public OutputFile {
 public:
  explicit OutputFileWrapper(std::unique_ptr<OutputFile> target) : target_(std::move(target)) {}
  OutputFile& target() { return *target_; }

  const std::string& path() const override { return target_->path(); }
  int Write(const char* data, size_t n, size_t* done) override {
    return target_->Write(data, n, done);
  }
  int Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) override {
    // Unwrapping removes one layer only: if `from` is a wrapper around another wrapper, the target
    // gets the inner wrapper, not the innermost object.
    return target_->Copy(InputFileWrapper::Unwrapped(from), offset, n, done);
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return target_->ReadAt(buf, n, offset, got);
  }
  int Flush() override { return target_->Flush(); }
  int Stat(FileStamp* stamp) override { return target_->Stat(stamp); }
  int ListAttributes(std::vector<std::string>* names) override {
    return target_->ListAttributes(names);
  }
  int SetAttribute(const std::string& name, const std::string& value) override {
    return target_->SetAttribute(name, value);
  }
  int RemoveAttribute(const std::string& name) override { return target_->RemoveAttribute(name); }
  int SetOwner(unsigned uid, unsigned gid) override { return target_->SetOwner(uid, gid); }
  int SetMode(unsigned mode) override { return target_->SetMode(mode); }
  int LinkInto(Directory& dir, const std::string& name) override {
    // The directory is unwrapped one layer, as `from` is in Copy.
    return target_->LinkInto(DirectoryWrapper::Unwrapped(dir), name);
  }
  int IsNamedBy(const std::string& path, bool* names) override {
    return target_->IsNamedBy(path, names);
  }

 private:
  std::unique_ptr<OutputFile> target_;
};

// dynamic_cast yields nullptr for any object not derived from InputFileWrapper, so a plain file
// passes through as it is; for a wrapper, its target is returned even if that target is itself a
// wrapper.
inline InputFile& InputFileWrapper::Unwrapped(InputFile& file) {
  auto* wrapper = dynamic_cast<InputFileWrapper*>(&file);
  return wrapper != nullptr ? wrapper->target() : file;
}

// Same rule as InputFileWrapper::Unwrapped: one layer removed, a plain directory returned as it
// is.
inline Directory& DirectoryWrapper::Unwrapped(Directory& dir) {
  auto* wrapper = dynamic_cast<DirectoryWrapper*>(&dir);
  return wrapper != nullptr ? wrapper->target() : dir;
}

// Its open calls hand out the target's own objects; a wrapper that changes
// what they do wraps them in its own.
class FileSystemWrapper : public FileSystem {
 public:
  // Holds a reference, not ownership: the target file system must outlive the wrapper.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  FileSystem& target() { return target_; }

  int StatPath(const std::string& path, FileKind* kind) override {
    return target_.StatPath(path, kind);
  }
  int ResolveLinks(const std::string& path, std::string* target) override {
    return target_.ResolveLinks(path, target);
  }
  int StatPathStamp(const std::string& path, FileStamp* stamp) override {
    return target_.StatPathStamp(path, stamp);
  }
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override {
    return target_.GetPathAttribute(path, name, value);
  }
  // An override that wants a file to behave differently calls this and then replaces *file with
  // its own InputFileWrapper subclass built from the result.
  int OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) override {
    return target_.OpenRead(path, file);
  }
  // Likewise a DirectoryWrapper subclass is built around *dir when the directory's calls must
  // change.
  int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) override {
    return target_.OpenDirectory(path, dir);
  }
  // The calls without objects forward unchanged as well.
  unsigned ProcessId() override { return target_.ProcessId(); }
  unsigned UserId() override { return target_.UserId(); }
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override {
    return target_.GroupsOf(uid, groups);
  }

 private:
  FileSystem& target_;
};

}  // namespace quillet
