// The Linux file system: the system calls of files and directories.
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/posix_io.h"
#include "platform/retrying_file_system.h"

namespace quillet {
namespace {

// ---- The name a fatal signal removes ------------------------------------
// A complete new text that has a name only for the moment before its rename,
// or a file named from its creation on where unnamed files cannot be made.
// The handler removes the name only while it still names the file open as
// the watched handle, so it never removes a file of somebody else's. Kept
// at file level because a signal handler can reach nothing else.
volatile sig_atomic_t g_watched_dir = -1;
volatile sig_atomic_t g_watched_fd = -1;
char g_watched_name[NAME_MAX + 1];

sigset_t FatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
    sigaddset(&set, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RemoveWatchedAndDie(int sig) {
  int dir = g_watched_dir;
  if (dir >= 0) {
    struct stat named, open_file;
    if (fstatat(dir, g_watched_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstat(g_watched_fd, &open_file) == 0 && SameFile(named, open_file)) {
      unlinkat(dir, g_watched_name, 0);
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void Watch(int dir, const std::string& name, int fd) {
  g_watched_dir = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(g_watched_name, name.c_str(), name.size() + 1);
  g_watched_fd = fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_watched_dir = dir;
}

void Unwatch() { g_watched_dir = -1; }

bool IsWatched(int dir, const std::string& name) {
  return g_watched_dir == dir && name == g_watched_name;
}

// Holds the fatal signals back while a named file is made and watched, so
// that no signal finds it created but not yet watched.
class FatalSignalBlock {
 public:
  FatalSignalBlock() {
    sigset_t set = FatalSignals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~FatalSignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  FatalSignalBlock(const FatalSignalBlock&) = delete;
  FatalSignalBlock& operator=(const FatalSignalBlock&) = delete;

 private:
  sigset_t old_;
};

void InstallFatalSignalCleanup() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = RemoveWatchedAndDie;
  action.sa_mask = FatalSignals();
  sigset_t fatal = FatalSignals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&fatal, sig) != 1) continue;
    // Only where the default action is in force: a signal the caller chose to
    // ignore stays ignored, and one that a host program (a sanitizer, a
    // fuzzer) handles stays its own.
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL) {
      continue;
    }
    sigaction(sig, &action, nullptr);
  }
}

// A standard stream the caller closed would be the number of the next file
// opened, and console lines would go into a source. A closed standard output
// is held by a handle that refuses writes, so that the run still fails and
// says so on standard error.
void KeepStandardStreamsTaken() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int flags = fd == STDERR_FILENO ? O_WRONLY : O_RDONLY;
    int taken = open("/dev/null", flags | O_CLOEXEC);
    if (taken >= 0 && taken != fd) {
      dup2(taken, fd);
      close(taken);
    }
  }
}

// ---- Small helpers -------------------------------------------------------

// The system sees a path only up to its first NUL, so a path holding one
// would name a shorter path's file; it names none.
bool PathHoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

int ErrnoOr0(int result) { return result == 0 ? 0 : errno; }

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

void ToStamp(const struct stat& info, FileStamp* stamp) {
  stamp->device = info.st_dev;
  stamp->inode = info.st_ino;
  stamp->size = static_cast<uint64_t>(info.st_size);
  stamp->modified_ns = Nanoseconds(info.st_mtim);
  stamp->changed_ns = Nanoseconds(info.st_ctim);
  stamp->mode = info.st_mode & 07777;
  stamp->uid = info.st_uid;
  stamp->gid = info.st_gid;
}

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

FileKind KindOfDirent(int dir, const dirent* entry) {
  switch (entry->d_type) {
    case DT_REG: return FileKind::kRegular;
    case DT_DIR: return FileKind::kDirectory;
    case DT_UNKNOWN: break;
    default: return FileKind::kOther;
  }
  // Only some file systems leave the type open; ask them without following links.
  struct stat info;
  if (fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::kMissing;
  return KindOfMode(info.st_mode);
}

// A file opened to be read must be a regular one: a FIFO or a device is
// opened without waiting (O_NONBLOCK), seen for what it is and closed.
int KeepIfRegular(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  if (S_ISREG(info.st_mode)) return 0;
  close(fd);
  return kNotRegularFile;
}

// The inode flags of a directory, read through a handle of its own: the
// run's handle may be a path-only one, which answers no ioctl.
bool KeepsNames(int dir) {
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool keeps =
      ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  close(fd);
  return keeps;
}

// Local file systems report every write error at the write; others
// (network, FUSE) may keep some for the close.
bool IsLocalFileSystem(long type) {
  switch (static_cast<unsigned long>(type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case RAMFS_MAGIC:
    case 0x2fc12fc1:  // ZFS
      return true;
    default: return false;
  }
}

// Owner only: the named file holds the new text before the source's access
// is copied onto it.
constexpr mode_t kPrivateMode = 0600;
// What the heap keeps of the memory a file gave back, for the next file.
constexpr int kHeapTopKept = 1 << 20;

// ---- What open files share -----------------------------------------------

// Reads until `n` bytes or the end; an error leaves *got at what came before.
int ReadAtFd(int fd, char* buf, size_t n, uint64_t offset, size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t done = pread(fd, buf + *got, n - *got, static_cast<off_t>(offset + *got));
    if (done < 0) return errno;
    if (done == 0) break;
    *got += static_cast<size_t>(done);
  }
  return 0;
}

int StatFd(int fd, FileStamp* stamp) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int ListAttributesFd(int fd, std::vector<std::string>* names) {
  names->clear();
  std::string buf;
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno;
    if (size == 0) return 0;
    buf.resize(static_cast<size_t>(size));
    size = flistxattr(fd, buf.data(), buf.size());
    if (size < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (size < 0) return errno;
    buf.resize(static_cast<size_t>(size));
    break;
  }
  for (size_t at = 0; at < buf.size();) {
    size_t end = buf.find('\0', at);
    if (end == std::string::npos) end = buf.size();
    if (end > at) names->push_back(buf.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}

int GetAttributeFd(int fd, const std::string& name, std::string* value) {
  for (;;) {
    ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value->resize(static_cast<size_t>(size));
    size = fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return errno;
    value->resize(static_cast<size_t>(size));
    return 0;
  }
}

// ---- The objects ---------------------------------------------------------

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixInputFile() override { close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;
  int fd() const { return fd_; }

  const std::string& path() const override { return path_; }
  int Read(char* buf, size_t n, size_t* got) override {
    ssize_t done = read(fd_, buf, n);
    if (done < 0) return errno;
    *got = static_cast<size_t>(done);
    return 0;
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return ReadAtFd(fd_, buf, n, offset, got);
  }
  int Stat(FileStamp* stamp) override { return StatFd(fd_, stamp); }
  int ListAttributes(std::vector<std::string>* names) override {
    return ListAttributesFd(fd_, names);
  }
  int GetAttribute(const std::string& name, std::string* value) override {
    return GetAttributeFd(fd_, name, value);
  }
  int ResolvedPath(std::string* path) override;

 private:
  int fd_;
  std::string path_;
};

class PosixDirectory : public Directory {
 public:
  PosixDirectory(int fd, std::string path, unsigned euid, PosixFileSystem::LinkWays* link_ways)
      : fd_(fd), path_(std::move(path)), euid_(euid), link_ways_(link_ways) {}
  ~PosixDirectory() override { close(fd_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;
  int fd() const { return fd_; }

  const std::string& path() const override { return path_; }
  int List(std::vector<DirEntry>* entries) override;
  int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) override;
  int Traits(DirectoryTraits* traits) override;
  int OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) override;
  int StatName(const std::string& name, FileStamp* stamp) override;
  int MayWrite(const std::string& name, const FileStamp& stamp, bool* may) override;
  int CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) override;
  int CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& name) override;

 private:
  int fd_;  // a path-only handle
  std::string path_;
  unsigned euid_;
  PosixFileSystem::LinkWays* link_ways_;
};

class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string path, PosixFileSystem::LinkWays* link_ways)
      : fd_(fd), path_(std::move(path)), link_ways_(link_ways) {}
  ~PosixOutputFile() override { close(fd_); }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  const std::string& path() const override { return path_; }
  int Write(const char* data, size_t n, size_t* done) override {
    return WriteAll(fd_, data, n, done);
  }
  int Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) override;
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return ReadAtFd(fd_, buf, n, offset, got);
  }
  int Flush() override;
  int Stat(FileStamp* stamp) override { return StatFd(fd_, stamp); }
  int ListAttributes(std::vector<std::string>* names) override {
    return ListAttributesFd(fd_, names);
  }
  int SetAttribute(const std::string& name, const std::string& value) override {
    return ErrnoOr0(fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0));
  }
  int RemoveAttribute(const std::string& name) override {
    return fremovexattr(fd_, name.c_str()) == 0 || errno == ENODATA ? 0 : errno;
  }
  int SetOwner(unsigned uid, unsigned gid) override {
    return ErrnoOr0(fchown(fd_, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
  }
  int SetMode(unsigned mode) override { return ErrnoOr0(fchmod(fd_, static_cast<mode_t>(mode))); }
  int LinkInto(Directory& dir, const std::string& name) override;
  int IsNamedBy(const std::string& path, bool* names) override;

 private:
  int fd_;
  std::string path_;
  PosixFileSystem::LinkWays* link_ways_;
};

int PosixInputFile::ResolvedPath(std::string* path) {
  std::string link = "/proc/self/fd/" + std::to_string(fd_);
  std::string buf(PATH_MAX, '\0');
  ssize_t size = readlink(link.c_str(), buf.data(), buf.size());
  if (size < 0) return errno;
  if (static_cast<size_t>(size) >= buf.size()) return ENAMETOOLONG;
  buf.resize(static_cast<size_t>(size));
  // Only a path from the root names a file; anything else (a file removed
  // meanwhile, a pipe) does not.
  if (buf.empty() || buf[0] != '/') return ENOENT;
  *path = std::move(buf);
  return 0;
}

int PosixDirectory::List(std::vector<DirEntry>* entries) {
  entries->clear();
  int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* handle = fdopendir(fd);
  if (handle == nullptr) {
    int err = errno;
    close(fd);
    return err;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(handle);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries->push_back({std::string(name), KindOfDirent(fd, entry)});
  }
  int err = errno;
  closedir(handle);
  // readdir's order differs between file systems; sorted names make runs reproducible.
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return err;
}

int PosixDirectory::OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) {
  if (PathHoldsNul(name)) return ENOENT;
  int opened = openat(fd_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno;
  *sub = std::make_unique<PosixDirectory>(opened, PathIn(path_, name), euid_, link_ways_);
  return 0;
}

int PosixDirectory::Traits(DirectoryTraits* traits) {
  struct statfs fs;
  if (fstatfs(fd_, &fs) != 0) return errno;
  traits->reports_at_close = !IsLocalFileSystem(fs.f_type);
  traits->keeps_names = KeepsNames(fd_);
  return 0;
}

int PosixDirectory::OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) {
  if (PathHoldsNul(name)) return ENOENT;
  // A device is not even opened; a FIFO swapped in after this look is opened
  // without waiting and seen for what it is.
  struct stat info;
  if (fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (!S_ISREG(info.st_mode)) return kNotRegularFile;
  int opened = openat(fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (opened < 0) return errno;
  if (int err = KeepIfRegular(opened)) return err;
  *file = std::make_unique<PosixInputFile>(opened, PathIn(path_, name));
  return 0;
}

int PosixDirectory::StatName(const std::string& name, FileStamp* stamp) {
  struct stat info;
  if (fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int PosixDirectory::MayWrite(const std::string& name, const FileStamp& stamp, bool* may) {
  // Root may write anything; the bits still say the user wants it left alone.
  *may = (stamp.mode & 0222) != 0;
  if (!*may || euid_ == 0) return 0;
  if (faccessat(fd_, name.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  *may = false;
  return errno;
}

int PosixDirectory::CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) {
  // A file that could never be named is no use.
  if (!link_ways_->by_handle && !link_ways_->by_proc) return EOPNOTSUPP;
  // Read and write: quillet-diff reads back the diff it held there.
  int fd = openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
  // EISDIR and EINVAL: kernels and file systems without unnamed files.
  if (fd < 0) return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
  *file = std::make_unique<PosixOutputFile>(fd, PathIn(path_, ""), link_ways_);
  return 0;
}

int PosixDirectory::CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) {
  if (name.size() > NAME_MAX) return ENAMETOOLONG;
  FatalSignalBlock block;
  int fd = openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
  if (fd < 0) return errno;
  Watch(fd_, name, fd);
  *file = std::make_unique<PosixOutputFile>(fd, PathIn(path_, name), link_ways_);
  return 0;
}

int PosixDirectory::Rename(const std::string& from, const std::string& to) {
  if (renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) return errno;
  if (IsWatched(fd_, from)) Unwatch();
  return 0;
}

int PosixDirectory::Unlink(const std::string& name) {
  int err = ErrnoOr0(unlinkat(fd_, name.c_str(), 0));
  if (IsWatched(fd_, name)) Unwatch();
  return err;
}

int PosixOutputFile::Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) {
  auto* source = dynamic_cast<PosixInputFile*>(&from);
  if (source == nullptr) return EXDEV;
  return CopyFileBytes(source->fd(), fd_, offset, n, done);
}

// Closing a second handle reports what some file systems (NFS) defer to the
// close, while the first still serves to link the file.
int PosixOutputFile::Flush() {
  int copy = dup(fd_);
  if (copy < 0) return errno;
  return ErrnoOr0(close(copy));
}

int PosixOutputFile::LinkInto(Directory& dir, const std::string& name) {
  auto* into = dynamic_cast<PosixDirectory*>(&dir);
  if (into == nullptr) return EXDEV;
  if (name.size() > NAME_MAX) return ENAMETOOLONG;
  // Watched before it exists: the handler removes the name only once it
  // names this file.
  Watch(into->fd(), name, fd_);
  int err = 0;
  if (link_ways_->by_handle) {
    err = ErrnoOr0(linkat(fd_, "", into->fd(), name.c_str(), AT_EMPTY_PATH));
    // Without the capability to link by handle, /proc serves.
    if (err == ENOENT || err == EPERM) {
      link_ways_->by_handle = false;
      err = link_ways_->by_proc ? -1 : EPERM;
    }
  } else {
    err = -1;
  }
  if (err == -1) {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    err = ErrnoOr0(linkat(AT_FDCWD, self.c_str(), into->fd(), name.c_str(), AT_SYMLINK_FOLLOW));
  }
  if (err != 0) {
    Unwatch();
    return err;
  }
  path_ = PathIn(into->path(), name);
  return 0;
}

int PosixOutputFile::IsNamedBy(const std::string& path, bool* names) {
  *names = false;
  if (PathHoldsNul(path)) return 0;
  struct stat named, open_file;
  if (stat(path.c_str(), &named) != 0) return errno == EINTR ? EINTR : 0;
  if (fstat(fd_, &open_file) != 0) return errno;
  *names = SameFile(named, open_file);
  return 0;
}

}  // namespace

void SetUpProcess() {
  // First of all, before the locale's files are opened.
  KeepStandardStreamsTaken();
  InstallFatalSignalCleanup();
  setlocale(LC_TIME, "");
  // Every file takes and gives back the same buffers. Handed back to the
  // system after each file, they cost a page fault for each 4 KiB when the
  // next file takes them again (a third of quillet-diff's time over a tree):
  // a little memory is kept at the top of the heap instead.
  mallopt(M_TOP_PAD, kHeapTopKept);
}

FileSystem& DefaultFileSystem() {
  static PosixFileSystem posix;
  static RetryingFileSystem retrying(posix);
  return retrying;
}

PosixFileSystem::PosixFileSystem()
    : euid_(geteuid()), link_ways_{euid_ == 0, access("/proc/self/fd", F_OK) == 0} {}

int PosixFileSystem::StatPath(const std::string& path, FileKind* kind) {
  *kind = FileKind::kMissing;
  if (path.empty() || PathHoldsNul(path)) return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  *kind = KindOfMode(info.st_mode);
  return 0;
}

int PosixFileSystem::StatPathStamp(const std::string& path, FileStamp* stamp) {
  if (path.empty() || PathHoldsNul(path)) return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int PosixFileSystem::GetPathAttribute(const std::string& path, const std::string& name,
                                      std::string* value) {
  if (path.empty() || PathHoldsNul(path)) return ENOENT;
  for (;;) {
    ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value->resize(static_cast<size_t>(size));
    size = getxattr(path.c_str(), name.c_str(), value->data(), value->size());
    if (size < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (size < 0) return errno;
    value->resize(static_cast<size_t>(size));
    return 0;
  }
}

int PosixFileSystem::ResolveLinks(const std::string& path, std::string* target) {
  if (PathHoldsNul(path)) return ENOENT;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno;
  if (!S_ISLNK(info.st_mode)) {
    *target = path;
    return 0;
  }
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (resolved == nullptr) return errno;
  *target = resolved.get();
  return 0;
}

int PosixFileSystem::OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) {
  if (PathHoldsNul(path)) return ENOENT;
  int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return errno;
  if (int err = KeepIfRegular(opened)) return err;
  *file = std::make_unique<PosixInputFile>(opened, path);
  return 0;
}

int PosixFileSystem::OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) {
  if (PathHoldsNul(path)) return ENOENT;
  int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  *dir = std::make_unique<PosixDirectory>(fd, path, euid_, &link_ways_);
  return 0;
}

int CopyFileBytes(int from, int to, uint64_t offset, uint64_t n, uint64_t* done) {
  *done = 0;
  auto from_at = static_cast<loff_t>(offset);
  while (*done < n) {
    ssize_t copied = copy_file_range(from, &from_at, to, nullptr, n - *done, 0);
    if (copied < 0 && errno == EINTR) return EINTR;
    if (copied <= 0) break;  // the kernel cannot: copy through a buffer below
    *done += static_cast<uint64_t>(copied);
  }
  char buf[65536];
  while (*done < n) {
    size_t got = 0;
    if (int err =
            ReadAtFd(from, buf, std::min<uint64_t>(n - *done, sizeof buf), offset + *done, &got)) {
      return err;
    }
    if (got == 0) return ENODATA;
    size_t wrote = 0;
    int err = WriteAll(to, buf, got, &wrote);
    *done += wrote;
    if (err != 0) return err;
  }
  return 0;
}

unsigned PosixFileSystem::ProcessId() { return static_cast<unsigned>(getpid()); }

int PosixFileSystem::GroupsOf(unsigned uid, std::vector<unsigned>* groups) {
  groups->clear();
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  for (;;) {
    int err = getpwuid_r(static_cast<uid_t>(uid), &entry, buf.data(), buf.size(), &found);
    if (err == ERANGE && buf.size() < (size_t{1} << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (err != 0) return err;
    break;
  }
  if (found == nullptr) return 0;  // no such user: no group
  std::vector<gid_t> gids(32);
  for (;;) {
    int count = static_cast<int>(gids.size());
    if (getgrouplist(entry.pw_name, entry.pw_gid, gids.data(), &count) >= 0) {
      gids.resize(static_cast<size_t>(count));
      break;
    }
    if (static_cast<size_t>(count) <= gids.size()) return EOVERFLOW;
    gids.resize(static_cast<size_t>(count));
  }
  groups->push_back(entry.pw_gid);
  for (gid_t gid : gids) {
    if (gid != entry.pw_gid) groups->push_back(gid);
  }
  return 0;
}

}  // namespace quillet
