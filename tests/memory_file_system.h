// A file system in memory, for tests of the rewrite and the engine that need
// no disk: directories, regular files with stamps and attributes, unnamed
// files named later, renames and removals. Paths are taken from the root
// ("/a/b.c"; a relative path starts there too); there are no links, so a
// path resolves to itself. Wrap it in a FakePlatform to make a call fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quillet::testing {

class MemoryFileSystem : public FileSystem {
 public:
  // A file or a directory; shared by the objects open on it, so that a
  // removed file can still be read, as on disk.
  struct Node {
    bool directory = false;
    std::string data;
    FileStamp stamp;
    std::map<std::string, std::string> attributes;
    std::map<std::string, std::shared_ptr<Node>> entries;  // of a directory
  };

  MemoryFileSystem();

  // The test's own doing, the directories on the way made as needed.
  void AddFile(const std::string& path, const std::string& contents, unsigned mode = 0644);
  void AddDirectory(const std::string& path);
  // Another program's edit: new contents, a new modification time.
  void Change(const std::string& path, const std::string& contents);
  // What is there now: nullptr for nothing.
  std::shared_ptr<Node> Find(const std::string& path) const;
  std::string Contents(const std::string& path) const;
  std::vector<std::string> Names(const std::string& dir) const;
  // What a directory is like; by default a local one that takes new names.
  void SetTraits(DirectoryTraits traits) { traits_ = traits; }
  // Where unnamed files cannot be made (EOPNOTSUPP), as on some systems.
  void RefuseUnnamedFiles() { unnamed_files_ = false; }

  int StatPath(const std::string& path, FileKind* kind) override;
  int ResolveLinks(const std::string& path, std::string* target) override;
  int StatPathStamp(const std::string& path, FileStamp* stamp) override;
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override;
  int OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) override;
  int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) override;
  unsigned ProcessId() override { return 4242; }
  unsigned UserId() override { return kUser; }
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override;

  static constexpr unsigned kUser = 1000;

  // For the objects: a new node, stamped now.
  std::shared_ptr<Node> MakeNode(bool directory, unsigned mode);
  // Marks a node changed (its contents too when `modified`).
  void Touch(Node& node, bool modified);
  const DirectoryTraits& traits() const { return traits_; }
  bool unnamed_files() const { return unnamed_files_; }

 private:
  std::shared_ptr<Node> MakeDirectories(const std::string& path);

  std::shared_ptr<Node> root_;
  uint64_t next_inode_ = 1;
  int64_t clock_ns_ = 1'000'000'000;
  DirectoryTraits traits_{false, false};
  bool unnamed_files_ = true;
};

}  // namespace quillet::testing
