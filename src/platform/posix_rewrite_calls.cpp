/*
 * Makes the Linux system calls behind replacing a file, mostly relative to a directory handle, and
 * returns 0 or an errno value from each. A named temporary file is recorded in two globals, a
 * directory handle and a name. A handler installed by InstallFatalSignalCleanup reads that record
 * to unlink the file before a fatal signal ends the process. CreateNamed sets the record, and a
 * Rename or Unlink of that same name clears it, with the fatal signals blocked around each change.
 * Link names unnamed files through the handle, or through /proc once that fails. HoldSignals and
 * ReleaseSignals save and restore the signal mask in a third global.
 */
#include "platform/posix_rewrite_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace quillet {
namespace {

// The named temporary file in progress (only where the file system has no
// unnamed files): a fatal signal removes it before the process ends.
volatile sig_atomic_t g_watched_dir = -1;
// Sized NAME_MAX + 1 so that the longest name CreateNamed accepts, NAME_MAX bytes, fits with its
// NUL. A g_watched_dir of -1 means nothing is watched.
char g_watched_name[NAME_MAX + 1];

// These are the signals the handler covers and the blocks hold back: the listed ones plus every
// real-time signal from SIGRTMIN to SIGRTMAX.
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

// Unlinks the watched file when g_watched_dir is 0 or more, then restores the default action and
// raises the signal again. Since the handler's mask blocks the signal, the raised one waits until
// the handler returns and then ends the process with the default action.
void RemoveWatchedAndDie(int sig) {
  // Read once into a local, so the test and the unlink use the same value.
  int dir = g_watched_dir;
  if (dir >= 0) unlinkat(dir, g_watched_name, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Holds the fatal signals back while the watch changes, so that no signal
// finds a file created but not yet watched.
class FatalSignalBlock {
 public:
  // Saves the previous mask in old_ so the destructor restores exactly it; signals the caller had
  // blocked stay blocked.
  FatalSignalBlock() {
    sigset_t set = FatalSignals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~FatalSignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The mask in force before HoldSignals, which ReleaseSignals restores. A second HoldSignals before
// ReleaseSignals would overwrite it.
sigset_t g_held_mask;

// Copies the name before setting the directory, so a handler that sees a directory of 0 or more
// finds a complete name. CreateNamed has already checked the length against NAME_MAX.
void Watch(int dir, const std::string& name) {
  std::memcpy(g_watched_name, name.c_str(), name.size() + 1);
  g_watched_dir = dir;
}

// Matches only the same handle number and the same name; the same file reached through another
// handle does not match.
bool IsWatched(int dir, const std::string& name) {
  return g_watched_dir == dir && name == g_watched_name;
}

// Widens the seconds to 64 bits before scaling; 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

void ToStamp(const struct stat& info, FileStamp* stamp) {
  stamp->device = info.st_dev;
  stamp->inode = info.st_ino;
  stamp->size = static_cast<uint64_t>(info.st_size);
  stamp->modified_ns = Nanoseconds(info.st_mtim);
  stamp->changed_ns = Nanoseconds(info.st_ctim);
  // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 for a regular
  // file becomes 0644.
  stamp->mode = info.st_mode & 07777;
  stamp->uid = info.st_uid;
  stamp->gid = info.st_gid;
}

}  // namespace

void InstallFatalSignalCleanup() {
  // Once ignored, a closed pipe makes write fail with EPIPE and an oversized file makes it fail
  // with EFBIG, instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = RemoveWatchedAndDie;
  // The fatal set stays blocked while the handler runs, so a second fatal signal cannot cut the
  // unlink short.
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

bool PathHoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

int WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    // write may move fewer bytes than asked, and the loop goes on from the first byte not yet
    // written. An n of 0 returns 0 without any call.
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

// Linking by handle is tried only when running as root. Linking through /proc counts only if
// /proc/self/fd exists when the object is made.
PosixRewriteCalls::PosixRewriteCalls()
    : euid_(geteuid()),
      link_by_handle_(euid_ == 0),
      link_by_proc_(access("/proc/self/fd", F_OK) == 0) {}

int PosixRewriteCalls::ResolveLinks(const std::string& path, std::string* target) {
  if (PathHoldsNul(path)) return ENOENT;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno;
  // Only a path that is itself a link is resolved; any other path, even one through a linked
  // directory, comes back unchanged.
  if (!S_ISLNK(info.st_mode)) {
    *target = path;
    return 0;
  }
  // realpath allocates its result with malloc; the unique_ptr frees it on every return.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (resolved == nullptr) return errno;
  *target = resolved.get();
  return 0;
}

int PosixRewriteCalls::OpenDirectory(const std::string& path, int* dir) {
  *dir = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *dir < 0 ? errno : 0;
}

// Interrupted opens are made again here, so EINTR never leaves this method.
int PosixRewriteCalls::OpenSource(int dir, const std::string& name, int* fd) {
  do {
    *fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? errno : 0;
}

int PosixRewriteCalls::StatOpen(int fd, FileStamp* stamp) {
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

int PosixRewriteCalls::StatName(int dir, const std::string& name, FileStamp* stamp) {
  struct stat info;
  if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  ToStamp(info, stamp);
  return 0;
}

// A mode with no write bit at all, 0444 say, gives false before any access check. AT_EACCESS
// checks against the effective ids.
bool PosixRewriteCalls::MayWrite(int dir, const std::string& name, const FileStamp& stamp) {
  // Root may write anything; the bits still say the user wants it left alone.
  return (stamp.mode & 0222) != 0 &&
         (euid_ == 0 || faccessat(dir, name.c_str(), W_OK, AT_EACCESS) == 0);
}

// Returns after one successful read, which may give fewer than n bytes; only an interruption makes
// it read again.
int PosixRewriteCalls::Read(int fd, char* buf, size_t n, size_t* got) {
  for (;;) {
    ssize_t done = read(fd, buf, n);
    if (done >= 0) {
      *got = static_cast<size_t>(done);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// Loops until n bytes are in or the file ends, so *got below n means the file ended at offset +
// *got.
int PosixRewriteCalls::ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) {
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

// Owner only: the source's access is copied onto the file once it is
// complete, and nobody else may read it before.
constexpr mode_t kPrivateMode = 0600;

int PosixRewriteCalls::CreateUnnamed(int dir, int* fd) {
  // A file that could never be named is no use.
  if (!link_by_handle_ && !link_by_proc_) return EOPNOTSUPP;
  *fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivateMode);
  if (*fd >= 0) return 0;
  // EISDIR and EINVAL: kernels and file systems without unnamed files.
  return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
}

int PosixRewriteCalls::CreateNamed(int dir, const std::string& name, int* fd) {
  // This check is what keeps Watch's copy within g_watched_name.
  if (name.size() > NAME_MAX) return ENAMETOOLONG;
  FatalSignalBlock block;
  *fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
  if (*fd < 0) return errno;
  // A failed create leaves the record as it was.
  Watch(dir, name);
  return 0;
}

int PosixRewriteCalls::Write(int fd, const char* data, size_t n) { return WriteAll(fd, data, n); }

int PosixRewriteCalls::CopyPrefix(int from, int to, uint64_t n) {
  // from_at counts from the start of `from`, while `to` is written at its own file position, so
  // the bytes are appended.
  loff_t from_at = 0;
  while (n > 0) {
    ssize_t done = copy_file_range(from, &from_at, to, nullptr, n, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;  // the kernel cannot: copy through a buffer below
    n -= static_cast<uint64_t>(done);
  }
  // Goes on at from_at, after whatever copy_file_range managed, with at most 65536 bytes per
  // round.
  char buf[65536];
  while (n > 0) {
    size_t got = 0;
    if (int err = ReadAt(from, buf, std::min<uint64_t>(n, sizeof buf), from_at, &got)) return err;
    // Reaching the end of `from` before n bytes are copied means `from` is shorter than n.
    if (got == 0) return ENODATA;
    if (int err = WriteAll(to, buf, got)) return err;
    from_at += static_cast<loff_t>(got);
    n -= got;
  }
  return 0;
}

// Closing a second handle reports what some file systems (NFS) defer to the
// close, while the first still serves to link the file.
int PosixRewriteCalls::Flush(int fd) {
  int copy = dup(fd);
  if (copy < 0) return errno;
  return close(copy) == 0 ? 0 : errno;
}

int PosixRewriteCalls::ListAttributes(int fd, std::vector<std::string>* names) {
  names->clear();
  std::string buf;
  for (;;) {
    // The first call asks only for the list's size; a size of 0 means no attributes and leaves
    // names empty.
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
  // The list holds NUL-ended names: "user.a", NUL, "user.b", NUL yields user.a and user.b. Empty
  // pieces are skipped.
  for (size_t at = 0; at < buf.size();) {
    size_t end = buf.find('\0', at);
    if (end == std::string::npos) end = buf.size();
    if (end > at) names->push_back(buf.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}

// Uses the same size-then-fetch loop; the value keeps its exact bytes and is cut to the size the
// second call returned.
int PosixRewriteCalls::GetAttribute(int fd, const std::string& name, std::string* value) {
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

int PosixRewriteCalls::SetAttribute(int fd, const std::string& name, const std::string& value) {
  return fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int PosixRewriteCalls::RemoveAttribute(int fd, const std::string& name) {
  // An attribute that is already absent counts as removed.
  return fremovexattr(fd, name.c_str()) == 0 || errno == ENODATA ? 0 : errno;
}

int PosixRewriteCalls::SetOwner(int fd, unsigned uid, unsigned gid) {
  return fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0 ? 0 : errno;
}

int PosixRewriteCalls::SetMode(int fd, unsigned mode) {
  return fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

void PosixRewriteCalls::HoldSignals() {
  sigset_t set = FatalSignals();
  sigprocmask(SIG_BLOCK, &set, &g_held_mask);
}

void PosixRewriteCalls::ReleaseSignals() { sigprocmask(SIG_SETMASK, &g_held_mask, nullptr); }

int PosixRewriteCalls::Link(int fd, int dir, const std::string& name) {
  if (link_by_handle_) {
    // AT_EMPTY_PATH links the open file itself under `name`.
    if (linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // Without the capability to link by handle, /proc serves.
    if (errno != ENOENT && errno != EPERM) return errno;
    // After one such refusal, this object gives up the handle route for good, and every later Link
    // goes through /proc.
    link_by_handle_ = false;
    if (!link_by_proc_) return EPERM;
  }
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  // AT_SYMLINK_FOLLOW links the file the /proc entry points at rather than the entry itself; for
  // fd 7 the path is /proc/self/fd/7.
  return linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int PosixRewriteCalls::Rename(int dir, const std::string& from, const std::string& to) {
  std::optional<FatalSignalBlock> block;
  // Signals are blocked only when the watched file itself is renamed, so the rename and the
  // clearing happen together. A failed rename keeps the record.
  if (IsWatched(dir, from)) block.emplace();
  if (renameat(dir, from.c_str(), dir, to.c_str()) != 0) return errno;
  if (block) g_watched_dir = -1;
  return 0;
}

int PosixRewriteCalls::Unlink(int dir, const std::string& name) {
  std::optional<FatalSignalBlock> block;
  if (IsWatched(dir, name)) block.emplace();
  int err = unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
  // The record is cleared even when unlinkat fails.
  if (block) g_watched_dir = -1;
  return err;
}

void PosixRewriteCalls::Close(int fd) { close(fd); }

unsigned PosixRewriteCalls::ProcessId() { return static_cast<unsigned>(getpid()); }

// stat follows links, so a link to the open file also counts as naming it. Equal device and inode
// mean the same file, and any failing call gives false.
bool PosixRewriteCalls::NamesOpenFile(const std::string& path, int fd) {
  struct stat named, open_file;
  if (PathHoldsNul(path) || stat(path.c_str(), &named) != 0 || fstat(fd, &open_file) != 0)
    return false;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

}  // namespace quillet
