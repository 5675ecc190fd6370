// A file system in memory: directories, files, attributes, unnamed files linked later.
#include "memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quillet::testing {
namespace {

using Node = MemoryFileSystem::Node;

// Splits on '/' and drops empty parts and ".", so "/a//./b/" gives {"a", "b"}, while ".." stays an
// ordinary name. The loop runs while start <= size so that the part after the last slash is kept:
// for "a/b" it takes "a", then finds no slash, takes "b" up to the end and stops at start 4.
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

// Rebuilds the path from its parts with one leading slash each, so "p//a.c" becomes "/p/a.c"; an
// empty path, or one made only of slashes and ".", becomes "/".
std::string AbsolutePath(const std::string& path) {
  std::string absolute;
  for (const std::string& part : PartsOf(path)) absolute += "/" + part;
  return absolute.empty() ? "/" : absolute;
}

FileKind KindOf(const Node& node) {
  return node.directory ? FileKind::kDirectory : FileKind::kRegular;
}

// Copies at most n bytes starting at offset. An offset at or past the end gives *got 0, which
// readers take as end of file. For 8 bytes of data, offset 6 and n 3, *got is 2. Always returns 0.
int ReadBytes(const Node& node, char* buf, size_t n, uint64_t offset, size_t* got) {
  *got = offset >= node.data.size() ? 0 : std::min<size_t>(n, node.data.size() - offset);
  if (*got > 0) std::memcpy(buf, node.data.data() + offset, *got);
  return 0;
}

// The size is taken from the data on each call, so writes need not keep stamp.size up to date.
FileStamp StampOf(const Node& node) {
  FileStamp stamp = node.stamp;
  stamp.size = node.data.size();
  return stamp;
}

// Names come in the map's order, sorted by name.
int ListNames(const Node& node, std::vector<std::string>* names) {
  names->clear();
  for (const auto& [name, value] : node.attributes) names->push_back(name);
  return 0;
}

// A missing attribute gives ENODATA and leaves *value as it was.
int GetValue(const Node& node, const std::string& name, std::string* value) {
  auto found = node.attributes.find(name);
  if (found == node.attributes.end()) return ENODATA;
  *value = found->second;
  return 0;
}

// Holds the node by shared_ptr, so a file unlinked or renamed over while open can still be read.
// Read keeps its own position; ReadAt neither uses nor moves it.
class MemoryInputFile : public InputFile {
 public:
  MemoryInputFile(std::shared_ptr<Node> node, std::string path)
      : node_(std::move(node)), path_(std::move(path)) {}
  const Node& node() const { return *node_; }
  const std::string& path() const override { return path_; }
  int Read(char* buf, size_t n, size_t* got) override {
    // The result of ReadBytes is dropped because it is always 0; the position moves by the bytes
    // actually read.
    ReadBytes(*node_, buf, n, position_, got);
    position_ += *got;
    return 0;
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return ReadBytes(*node_, buf, n, offset, got);
  }
  int Stat(FileStamp* stamp) override {
    *stamp = StampOf(*node_);
    return 0;
  }
  int ListAttributes(std::vector<std::string>* names) override { return ListNames(*node_, names); }
  int GetAttribute(const std::string& name, std::string* value) override {
    return GetValue(*node_, name, value);
  }
  // Only normalizes the path the file was opened with; there are no links to follow.
  int ResolvedPath(std::string* path) override {
    *path = AbsolutePath(path_);
    return 0;
  }

 private:
  std::shared_ptr<Node> node_;
  std::string path_;
  uint64_t position_ = 0;
};

// Looks up children by exact name in the node's entries, with no path parsing. It keeps a
// reference to the file system for stamping and making nodes, so that file system must outlive it.
class MemoryDirectory : public Directory {
 public:
  MemoryDirectory(MemoryFileSystem& fs, std::shared_ptr<Node> node, std::string path)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)) {}
  Node& node() { return *node_; }
  const std::string& path() const override { return path_; }

  int List(std::vector<DirEntry>* entries) override {
    entries->clear();
    // Entries come sorted by name, from the map.
    for (const auto& [name, child] : node_->entries) entries->push_back({name, KindOf(*child)});
    return 0;
  }
  int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) override {
    std::shared_ptr<Node> child = Child(name);
    if (child == nullptr) return ENOENT;
    if (!child->directory) return ENOTDIR;
    *sub = std::make_unique<MemoryDirectory>(fs_, child, PathIn(path_, name));
    return 0;
  }
  int Traits(DirectoryTraits* traits) override {
    *traits = fs_.traits();
    return 0;
  }
  int OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) override {
    std::shared_ptr<Node> child = Child(name);
    if (child == nullptr) return ENOENT;
    // A directory opened as a source gives kNotRegularFile, not ENOTDIR.
    if (child->directory) return kNotRegularFile;
    *file = std::make_unique<MemoryInputFile>(child, PathIn(path_, name));
    return 0;
  }
  int StatName(const std::string& name, FileStamp* stamp) override {
    std::shared_ptr<Node> child = Child(name);
    if (child == nullptr) return ENOENT;
    *stamp = StampOf(*child);
    return 0;
  }
  int MayWrite(const std::string& /*name*/, const FileStamp& stamp, bool* may) override {
    *may = (stamp.mode & 0222) != 0;
    return 0;
  }
  int CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) override;
  int CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) override;
  // Renames within this one directory. An existing entry named `to` is replaced. The node is taken
  // out before reinsertion, so from == to leaves the entry in place.
  int Rename(const std::string& from, const std::string& to) override {
    auto found = node_->entries.find(from);
    if (found == node_->entries.end()) return ENOENT;
    std::shared_ptr<Node> moved = found->second;
    node_->entries.erase(found);
    node_->entries[to] = std::move(moved);
    // Only the directory is stamped; the moved node keeps its stamps.
    fs_.Touch(*node_, true);
    return 0;
  }
  int Unlink(const std::string& name) override {
    // Removes only the name. Objects still open on the node keep it alive.
    if (node_->entries.erase(name) == 0) return ENOENT;
    fs_.Touch(*node_, true);
    return 0;
  }

 private:
  std::shared_ptr<Node> Child(const std::string& name) const {
    auto found = node_->entries.find(name);
    return found == node_->entries.end() ? nullptr : found->second;
  }

  MemoryFileSystem& fs_;
  std::shared_ptr<Node> node_;
  std::string path_;
};

class MemoryOutputFile : public OutputFile {
 public:
  MemoryOutputFile(MemoryFileSystem& fs, std::shared_ptr<Node> node, std::string path)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)) {}
  const std::string& path() const override { return path_; }

  // Each write appends, since there is no write position, and each one advances the clock and the
  // modification time.
  int Write(const char* data, size_t n, size_t* done) override {
    node_->data.append(data, n);
    fs_.Touch(*node_, true);
    *done = n;
    return 0;
  }
  int Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) override {
    // Only a source from this file system can be copied from; any other input gives EXDEV.
    auto* source = dynamic_cast<MemoryInputFile*>(&from);
    if (source == nullptr) return EXDEV;
    const std::string& bytes = source->node().data;
    *done = offset >= bytes.size() ? 0 : std::min<uint64_t>(n, bytes.size() - offset);
    node_->data.append(bytes, offset, *done);
    fs_.Touch(*node_, true);
    return *done < n ? ENODATA : 0;
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return ReadBytes(*node_, buf, n, offset, got);
  }
  // Nothing to do, since the bytes are already in the node.
  int Flush() override { return 0; }
  int Stat(FileStamp* stamp) override {
    *stamp = StampOf(*node_);
    return 0;
  }
  int ListAttributes(std::vector<std::string>* names) override { return ListNames(*node_, names); }
  int SetAttribute(const std::string& name, const std::string& value) override {
    node_->attributes[name] = value;
    // Changes to attributes, owner and mode move only the change time, not the modification time.
    fs_.Touch(*node_, false);
    return 0;
  }
  int RemoveAttribute(const std::string& name) override {
    node_->attributes.erase(name);
    fs_.Touch(*node_, false);
    return 0;
  }
  int SetOwner(unsigned uid, unsigned gid) override {
    node_->stamp.uid = uid;
    node_->stamp.gid = gid;
    fs_.Touch(*node_, false);
    return 0;
  }
  int SetMode(unsigned mode) override {
    // The mask keeps the setuid, setgid and sticky bits and the permission bits.
    node_->stamp.mode = mode & 07777;
    fs_.Touch(*node_, false);
    return 0;
  }
  // Gives the node a name in the directory. A taken name fails with EEXIST and leaves path_ as it
  // was. The directory itself is not stamped.
  int LinkInto(Directory& dir, const std::string& name) override {
    auto* into = dynamic_cast<MemoryDirectory*>(&dir);
    if (into == nullptr) return EXDEV;
    if (!into->node().entries.emplace(name, node_).second) return EEXIST;
    path_ = PathIn(into->path(), name);
    return 0;
  }
  int IsNamedBy(const std::string& path, bool* names) override {
    *names = fs_.Find(path) == node_;
    return 0;
  }

 private:
  MemoryFileSystem& fs_;
  std::shared_ptr<Node> node_;
  std::string path_;
};

int MemoryDirectory::CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) {
  // The new node sits in no directory until LinkInto names it. Until then only this object holds
  // it.
  if (!fs_.unnamed_files()) return EOPNOTSUPP;
  *file =
      std::make_unique<MemoryOutputFile>(fs_, fs_.MakeNode(false, mode & 0777), PathIn(path_, ""));
  return 0;
}

int MemoryDirectory::CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) {
  // The node is made before the name is checked, so an EEXIST still uses up an inode number and
  // advances the clock. New named files are always 0600.
  std::shared_ptr<Node> made = fs_.MakeNode(false, 0600);
  if (!node_->entries.emplace(name, made).second) return EEXIST;
  *file = std::make_unique<MemoryOutputFile>(fs_, std::move(made), PathIn(path_, name));
  return 0;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(MakeNode(true, 0755)) {}

std::shared_ptr<Node> MemoryFileSystem::MakeNode(bool directory, unsigned mode) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  // Every node is on device 1 and gets a fresh inode number, so a replacement always differs in
  // inode from the file it replaces.
  node->stamp.device = 1;
  node->stamp.inode = next_inode_++;
  node->stamp.mode = mode;
  node->stamp.uid = kUser;
  node->stamp.gid = kUser;
  Touch(*node, true);
  return node;
}

// The clock advances 1000 ns on every call, so each stamp is later than every earlier one. The
// change time always moves; the modification time moves only when `modified` is set.
void MemoryFileSystem::Touch(Node& node, bool modified) {
  clock_ns_ += 1000;
  node.stamp.changed_ns = clock_ns_;
  if (modified) node.stamp.modified_ns = clock_ns_;
}

std::shared_ptr<Node> MemoryFileSystem::Find(const std::string& path) const {
  // An empty path, or one holding a NUL byte, names nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  std::shared_ptr<Node> at = root_;
  for (const std::string& part : PartsOf(path)) {
    // A file met partway down the path ends the search, so "/p/a.c/x" gives nullptr.
    if (!at->directory) return nullptr;
    auto found = at->entries.find(part);
    if (found == at->entries.end()) return nullptr;
    at = found->second;
  }
  return at;
}

std::shared_ptr<Node> MemoryFileSystem::MakeDirectories(const std::string& path) {
  std::shared_ptr<Node> at = root_;
  for (const std::string& part : PartsOf(path)) {
    // operator[] inserts an empty slot for a missing part, which is then filled with a new 0755
    // directory; existing entries are kept.
    std::shared_ptr<Node>& child = at->entries[part];
    if (child == nullptr) child = MakeNode(true, 0755);
    at = child;
  }
  return at;
}

void MemoryFileSystem::AddFile(const std::string& path, const std::string& contents,
                               unsigned mode) {
  // With no slash, npos + 1 wraps to 0, so the whole path is the name, placed in the root. An
  // existing entry of that name is replaced by a new node with a new inode.
  size_t slash = path.rfind('/');
  std::shared_ptr<Node> dir =
      MakeDirectories(slash == std::string::npos ? "" : path.substr(0, slash));
  std::shared_ptr<Node> file = MakeNode(false, mode);
  file->data = contents;
  dir->entries[path.substr(slash + 1)] = std::move(file);
}

void MemoryFileSystem::AddDirectory(const std::string& path) { MakeDirectories(path); }

void MemoryFileSystem::Change(const std::string& path, const std::string& contents) {
  // The path must name an existing node.
  std::shared_ptr<Node> file = Find(path);
  file->data = contents;
  Touch(*file, true);
}

std::string MemoryFileSystem::Contents(const std::string& path) const {
  std::shared_ptr<Node> file = Find(path);
  // A missing file reads as empty, just like an empty file.
  return file == nullptr ? "" : file->data;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& dir) const {
  std::vector<std::string> names;
  // A missing path and a regular file, which has no entries, both give an empty list.
  if (std::shared_ptr<Node> found = Find(dir)) {
    for (const auto& [name, child] : found->entries) names.push_back(name);
  }
  return names;
}

int MemoryFileSystem::StatPath(const std::string& path, FileKind* kind) {
  std::shared_ptr<Node> found = Find(path);
  *kind = found == nullptr ? FileKind::kMissing : KindOf(*found);
  return found == nullptr ? ENOENT : 0;
}

int MemoryFileSystem::ResolveLinks(const std::string& path, std::string* target) {
  // With no links, an existing path resolves to itself, returned as given and not normalized.
  if (Find(path) == nullptr) return ENOENT;
  *target = path;
  return 0;
}

int MemoryFileSystem::StatPathStamp(const std::string& path, FileStamp* stamp) {
  std::shared_ptr<Node> found = Find(path);
  if (found == nullptr) return ENOENT;
  *stamp = StampOf(*found);
  return 0;
}

int MemoryFileSystem::GetPathAttribute(const std::string& path, const std::string& name,
                                       std::string* value) {
  std::shared_ptr<Node> found = Find(path);
  if (found == nullptr) return ENOENT;
  return GetValue(*found, name, value);
}

int MemoryFileSystem::OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) {
  std::shared_ptr<Node> found = Find(path);
  if (found == nullptr) return ENOENT;
  if (found->directory) return kNotRegularFile;
  *file = std::make_unique<MemoryInputFile>(std::move(found), path);
  return 0;
}

int MemoryFileSystem::OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) {
  std::shared_ptr<Node> found = Find(path);
  if (found == nullptr) return ENOENT;
  if (!found->directory) return ENOTDIR;
  *dir = std::make_unique<MemoryDirectory>(*this, std::move(found), path);
  return 0;
}

int MemoryFileSystem::GroupsOf(unsigned uid, std::vector<unsigned>* groups) {
  // Each user is in exactly one group, numbered like the user.
  groups->assign(1, uid);
  return 0;
}

}  // namespace quillet::testing
