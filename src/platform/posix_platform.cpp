#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <linux/fs.h>
#include <linux/magic.h>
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
#include <ctime>
#include <memory>

#include "platform/retrying_platform.h"

namespace quillet {
namespace {

// ---- The name a fatal signal removes ------------------------------------
// A complete new text that has a name only for the moment before its rename,
// or a file named from its creation on where unnamed files cannot be made.
// The handler removes the name only while it still names the file open as
// the watched handle, so it never removes a file of somebody else's.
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

int WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += done;
    n -= static_cast<size_t>(done);
  }
  return 0;
}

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

bool IsUnsetLocaleName(const char* name) {
  if (name == nullptr) return true;
  std::string_view n(name);
  return n == "C" || n == "POSIX" || n.starts_with("C.") || n.starts_with("POSIX.");
}

DateLocale ReadDateLocale() {
  DateLocale result;
  result.user_locale = !IsUnsetLocaleName(setlocale(LC_TIME, nullptr));
  result.short_format = nl_langinfo(D_FMT);
  static const nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  static const nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                   MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  for (int i = 0; i < 7; ++i) {
    result.abbreviated_days[i] = nl_langinfo(kAbDay[i]);
    result.full_days[i] = nl_langinfo(kDay[i]);
  }
  for (int i = 0; i < 12; ++i) {
    result.abbreviated_months[i] = nl_langinfo(kAbMon[i]);
    result.full_months[i] = nl_langinfo(kMon[i]);
  }
  return result;
}

// Owner only: the named file holds the new text before the source's access
// is copied onto it.
constexpr mode_t kPrivateMode = 0600;

}  // namespace

void SetUpProcess() {
  // First of all, before the locale's files are opened.
  KeepStandardStreamsTaken();
  InstallFatalSignalCleanup();
  setlocale(LC_TIME, "");
}

Platform& DefaultPlatform() {
  static PosixPlatform posix;
  static RetryingPlatform retrying(posix);
  return retrying;
}

PosixPlatform::PosixPlatform()
    : euid_(geteuid()),
      link_by_handle_(euid_ == 0),
      link_by_proc_(access("/proc/self/fd", F_OK) == 0) {}

int PosixPlatform::WriteStdout(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

int PosixPlatform::WriteStderr(std::string_view bytes) {
  return WriteAll(STDERR_FILENO, bytes.data(), bytes.size());
}

int PosixPlatform::StatPath(const std::string& path, FileKind* kind) {
  *kind = FileKind::kMissing;
  if (path.empty() || PathHoldsNul(path)) return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  *kind = KindOfMode(info.st_mode);
  return 0;
}

int PosixPlatform::ListDir(int dir, std::vector<DirEntry>* entries) {
  entries->clear();
  int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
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

int PosixPlatform::StatPathStamp(const std::string& path, FileStamp* stamp) {
  if (path.empty() || PathHoldsNul(path)) return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int PosixPlatform::GetPathAttribute(const std::string& path, const std::string& name,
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

int PosixPlatform::PathOfOpen(int fd, std::string* path) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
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

int PosixPlatform::ResolveLinks(const std::string& path, std::string* target) {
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

int PosixPlatform::OpenRead(const std::string& path, int* fd) {
  if (PathHoldsNul(path)) return ENOENT;
  int opened = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return errno;
  if (int err = KeepIfRegular(opened)) return err;
  *fd = opened;
  return 0;
}

int PosixPlatform::NamesOpenFile(const std::string& path, int fd, bool* names) {
  *names = false;
  if (PathHoldsNul(path)) return 0;
  struct stat named, open_file;
  if (stat(path.c_str(), &named) != 0) return errno == EINTR ? EINTR : 0;
  if (fstat(fd, &open_file) != 0) return errno;
  *names = SameFile(named, open_file);
  return 0;
}

int PosixPlatform::OpenDirectory(const std::string& path, int* dir) {
  if (PathHoldsNul(path)) return ENOENT;
  *dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *dir < 0 ? errno : 0;
}

int PosixPlatform::OpenSubdirectory(int dir, const std::string& name, int* sub) {
  if (PathHoldsNul(name)) return ENOENT;
  int opened = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno;
  *sub = opened;
  return 0;
}

int PosixPlatform::TraitsOf(int dir, DirectoryTraits* traits) {
  struct statfs fs;
  if (fstatfs(dir, &fs) != 0) return errno;
  traits->reports_at_close = !IsLocalFileSystem(fs.f_type);
  traits->keeps_names = KeepsNames(dir);
  return 0;
}

int PosixPlatform::OpenSource(int dir, const std::string& name, int* fd) {
  if (PathHoldsNul(name)) return ENOENT;
  // A device is not even opened; a FIFO swapped in after this look is opened
  // without waiting and seen for what it is.
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(info.st_mode)) return ELOOP;
  if (!S_ISREG(info.st_mode)) return kNotRegularFile;
  int opened = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (opened < 0) return errno;
  if (int err = KeepIfRegular(opened)) return err;
  *fd = opened;
  return 0;
}

int PosixPlatform::StatOpen(int fd, FileStamp* stamp) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int PosixPlatform::StatName(int dir, const std::string& name, FileStamp* stamp) {
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int PosixPlatform::MayWrite(int dir, const std::string& name, const FileStamp& stamp, bool* may) {
  // Root may write anything; the bits still say the user wants it left alone.
  *may = (stamp.mode & 0222) != 0;
  if (!*may || euid_ == 0) return 0;
  if (faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  *may = false;
  return errno;
}

void PosixPlatform::Close(int fd) { close(fd); }

int PosixPlatform::Read(int fd, char* buf, size_t n, size_t* got) {
  ssize_t done = read(fd, buf, n);
  if (done < 0) return errno;
  *got = static_cast<size_t>(done);
  return 0;
}

int PosixPlatform::ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t done = pread(fd, buf + *got, n - *got, static_cast<off_t>(offset + *got));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) break;
    *got += static_cast<size_t>(done);
  }
  return 0;
}

int PosixPlatform::CreateUnnamed(int dir, unsigned mode, int* fd) {
  // A file that could never be named is no use.
  if (!link_by_handle_ && !link_by_proc_) return EOPNOTSUPP;
  // Read and write: quillet-diff reads back the diff it held there.
  *fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
  if (*fd >= 0) return 0;
  // EISDIR and EINVAL: kernels and file systems without unnamed files.
  return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
}

int PosixPlatform::CreateNamed(int dir, const std::string& name, int* fd) {
  if (name.size() > NAME_MAX) return ENAMETOOLONG;
  FatalSignalBlock block;
  *fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
  if (*fd < 0) return errno;
  Watch(dir, name, *fd);
  return 0;
}

int PosixPlatform::Write(int fd, const char* data, size_t n) { return WriteAll(fd, data, n); }

int PosixPlatform::CopyPrefix(int from, int to, uint64_t n) {
  loff_t from_at = 0;
  while (n > 0) {
    ssize_t done = copy_file_range(from, &from_at, to, nullptr, n, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;  // the kernel cannot: copy through a buffer below
    n -= static_cast<uint64_t>(done);
  }
  char buf[65536];
  while (n > 0) {
    size_t got = 0;
    if (int err = ReadAt(from, buf, std::min<uint64_t>(n, sizeof buf), from_at, &got)) return err;
    if (got == 0) return ENODATA;
    if (int err = WriteAll(to, buf, got)) return err;
    from_at += static_cast<loff_t>(got);
    n -= got;
  }
  return 0;
}

// Closing a second handle reports what some file systems (NFS) defer to the
// close, while the first still serves to link the file.
int PosixPlatform::Flush(int fd) {
  int copy = dup(fd);
  if (copy < 0) return errno;
  return ErrnoOr0(close(copy));
}

int PosixPlatform::ListAttributes(int fd, std::vector<std::string>* names) {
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

int PosixPlatform::GetAttribute(int fd, const std::string& name, std::string* value) {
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

int PosixPlatform::SetAttribute(int fd, const std::string& name, const std::string& value) {
  return ErrnoOr0(fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
}

int PosixPlatform::RemoveAttribute(int fd, const std::string& name) {
  return fremovexattr(fd, name.c_str()) == 0 || errno == ENODATA ? 0 : errno;
}

int PosixPlatform::SetOwner(int fd, unsigned uid, unsigned gid) {
  return ErrnoOr0(fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
}

int PosixPlatform::SetMode(int fd, unsigned mode) {
  return ErrnoOr0(fchmod(fd, static_cast<mode_t>(mode)));
}

int PosixPlatform::Link(int fd, int dir, const std::string& name) {
  if (name.size() > NAME_MAX) return ENAMETOOLONG;
  // Watched before it exists: the handler removes the name only once it
  // names this file.
  Watch(dir, name, fd);
  int err = 0;
  if (link_by_handle_) {
    if (linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    err = errno;
    // Without the capability to link by handle, /proc serves.
    if (err == ENOENT || err == EPERM) {
      link_by_handle_ = false;
      err = link_by_proc_ ? 0 : EPERM;
    }
  }
  if (err == 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    err = ErrnoOr0(linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW));
  }
  if (err != 0) Unwatch();
  return err;
}

int PosixPlatform::Rename(int dir, const std::string& from, const std::string& to) {
  if (renameat(dir, from.c_str(), dir, to.c_str()) != 0) return errno;
  if (IsWatched(dir, from)) Unwatch();
  return 0;
}

int PosixPlatform::Unlink(int dir, const std::string& name) {
  int err = ErrnoOr0(unlinkat(dir, name.c_str(), 0));
  if (IsWatched(dir, name)) Unwatch();
  return err;
}

unsigned PosixPlatform::ProcessId() { return static_cast<unsigned>(getpid()); }

unsigned PosixPlatform::UserId() { return euid_; }

int PosixPlatform::GroupsOf(unsigned uid, std::vector<unsigned>* groups) {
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

LocalDate PosixPlatform::Today() {
  // Every date flag of every header asks; the local time is worked out again
  // only once the clock has moved on.
  time_t now = time(nullptr);
  if (now != today_at_) {
    struct tm local;
    localtime_r(&now, &local);
    today_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
    today_at_ = now;
  }
  return today_;
}

const DateLocale& PosixPlatform::UserDateLocale() {
  if (!date_locale_read_) {
    date_locale_ = ReadDateLocale();
    date_locale_read_ = true;
  }
  return date_locale_;
}

}  // namespace quillet
