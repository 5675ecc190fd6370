#include "platform/posix_platform.h"

#include "platform/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quillet {
namespace {

class PosixSequentialFile : public SequentialFile {
 public:
  explicit PosixSequentialFile(int fd) : fd_(fd) {}
  ~PosixSequentialFile() override { close(fd_); }

  int Read(char* buf, size_t n, size_t* got) override {
    for (;;) {
      ssize_t done = read(fd_, buf, n);
      if (done >= 0) {
        *got = static_cast<size_t>(done);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

 private:
  int fd_;
};

int OpenForReading(const std::string& path, int* fd) {
  if (PathHoldsNul(path)) return ENOENT;
  do {
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (*fd < 0 && errno == EINTR);
  return *fd < 0 ? errno : 0;
}

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

FileKind KindOfDirent(const std::string& dir, const dirent* entry) {
  switch (entry->d_type) {
    case DT_REG: return FileKind::kRegular;
    case DT_DIR: return FileKind::kDirectory;
    case DT_UNKNOWN: break;
    default: return FileKind::kOther;
  }
  // Only some file systems leave the type open; ask them without following links.
  struct stat info;
  std::string path = dir + "/" + entry->d_name;
  if (lstat(path.c_str(), &info) != 0) return FileKind::kMissing;
  return KindOfMode(info.st_mode);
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

bool IsUnsetLocaleName(const char* name) {
  if (name == nullptr) return true;
  std::string_view n(name);
  return n == "C" || n == "POSIX" || n.starts_with("C.") || n.starts_with("POSIX.");
}

DateLocale ReadDateLocale() {
  DateLocale result;
  const char* name = setlocale(LC_TIME, "");
  result.user_locale = !IsUnsetLocaleName(name);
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

}  // namespace

PosixPlatform::PosixPlatform() {
  // First of all, before the locale's files are opened.
  KeepStandardStreamsTaken();
  InstallFatalSignalCleanup();
  date_locale_ = ReadDateLocale();
}

int PosixPlatform::WriteStdout(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

int PosixPlatform::WriteStderr(std::string_view bytes) {
  return WriteAll(STDERR_FILENO, bytes.data(), bytes.size());
}

FileKind PosixPlatform::Stat(const std::string& path) {
  struct stat info;
  if (path.empty() || PathHoldsNul(path) || stat(path.c_str(), &info) != 0)
    return FileKind::kMissing;
  return KindOfMode(info.st_mode);
}

int PosixPlatform::OpenRead(const std::string& path, std::unique_ptr<SequentialFile>* file) {
  int fd;
  if (int err = OpenForReading(path, &fd)) return err;
  *file = std::make_unique<PosixSequentialFile>(fd);
  return 0;
}

int PosixPlatform::ReadWholeFile(const std::string& path, std::string* contents) {
  std::unique_ptr<SequentialFile> file;
  if (int err = OpenRead(path, &file)) return err;
  contents->clear();
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (int err = file->Read(buf, sizeof buf, &got)) return err;
    if (got == 0) return 0;
    contents->append(buf, got);
  }
}

int PosixPlatform::BeginRewrite(const std::string& path, std::unique_ptr<FileRewrite>* rewrite) {
  return FileRewrite::Begin(rewrite_calls_, path, rewrite);
}

int PosixPlatform::ListDir(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return errno;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(handle);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries->push_back({std::string(name), KindOfDirent(dir, entry)});
  }
  int err = errno;
  closedir(handle);
  // readdir's order differs between file systems; sorted names make runs reproducible.
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return err;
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

const DateLocale& PosixPlatform::UserDateLocale() { return date_locale_; }

}  // namespace quillet
