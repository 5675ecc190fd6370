#include "fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "file_rewrite.h"
#include "platform/retrying_platform.h"
#include "quillet.h"

namespace quillet::testing {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

FakePlatform::FakePlatform() : PlatformWrapper(real_), locale_(CLocaleDateNames()) {}

std::vector<int> FakePlatform::Fired() const { return fired_; }

Fault* FakePlatform::Find(Op op, const std::string& path) {
  for (size_t i = 0; i < faults_.size(); ++i) {
    Fault& f = faults_[i];
    if (f.op != op || !EndsWith(path, f.path_suffix)) continue;
    if (fired_.size() < faults_.size()) fired_.resize(faults_.size());
    if (f.times >= 0 && fired_[i] >= f.times) continue;
    return &f;
  }
  return nullptr;
}

int FakePlatform::Fire(Op op, const std::string& path) {
  for (CallHook& hook : before_call_) {
    if (hook.op != op || !EndsWith(path, hook.suffix) || !hook.action) continue;
    if (++hook.seen == hook.nth) std::exchange(hook.action, nullptr)();
  }
  Fault* f = Find(op, path);
  if (f == nullptr) return 0;
  size_t index = static_cast<size_t>(f - faults_.data());
  if (let_through_.size() < faults_.size()) let_through_.resize(faults_.size());
  if (let_through_[index] < f->after_calls) {
    ++let_through_[index];
    return 0;
  }
  ++fired_[index];
  return f->err;
}

std::string FakePlatform::PathOf(int fd) const {
  auto it = paths_.find(fd);
  return it == paths_.end() ? "" : it->second;
}

std::string FakePlatform::PathIn(int dir, const std::string& name) const {
  std::string path = PathOf(dir);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

int FakePlatform::WriteStdout(std::string_view bytes) {
  if (const Fault* f = Find(Op::kStdout, "")) {
    if (out_.size() + bytes.size() > f->after_bytes) return Fire(Op::kStdout, "");
  }
  out_.append(bytes);
  if (output_action_ && out_.size() >= at_output_) std::exchange(output_action_, nullptr)();
  return 0;
}

int FakePlatform::StatPath(const std::string& path, FileKind* kind) {
  if (int err = Fire(Op::kStat, path)) {
    *kind = FileKind::kMissing;
    return err;
  }
  return real_.StatPath(path, kind);
}

int FakePlatform::ResolveLinks(const std::string& path, std::string* target) {
  if (int err = Fire(Op::kResolve, path)) return err;
  return real_.ResolveLinks(path, target);
}

int FakePlatform::StatPathStamp(const std::string& path, FileStamp* stamp) {
  if (int err = Fire(Op::kStat, path)) return err;
  return real_.StatPathStamp(path, stamp);
}

int FakePlatform::GetPathAttribute(const std::string& path, const std::string& name,
                                   std::string* value) {
  if (int err = Fire(Op::kXattrGet, path)) return err;
  return real_.GetPathAttribute(path, name, value);
}

int FakePlatform::PathOfOpen(int fd, std::string* path) {
  if (int err = Fire(Op::kResolve, PathOf(fd))) return err;
  return real_.PathOfOpen(fd, path);
}

int FakePlatform::NamesOpenFile(const std::string& path, int fd, bool* names) {
  if (int err = Fire(Op::kSameFile, path)) {
    *names = false;
    return err;
  }
  return real_.NamesOpenFile(path, fd, names);
}

int FakePlatform::ListDir(int dir, std::vector<DirEntry>* entries) {
  std::string path = PathOf(dir);
  if (path.empty() || path.back() != '/') path += '/';
  if (int err = Fire(Op::kListDir, path)) return err;
  return real_.ListDir(dir, entries);
}

int FakePlatform::OpenSubdirectory(int dir, const std::string& name, int* sub) {
  std::string path = PathIn(dir, name);
  if (int err = Fire(Op::kOpenDir, path)) return err;
  int err = real_.OpenSubdirectory(dir, name, sub);
  if (err == 0) paths_[*sub] = path;
  return err;
}

int FakePlatform::MayWrite(int dir, const std::string& name, const FileStamp& stamp, bool* may) {
  if (int err = Fire(Op::kMayWrite, PathIn(dir, name))) {
    *may = false;
    return err;
  }
  return real_.MayWrite(dir, name, stamp, may);
}

int FakePlatform::ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) {
  if (int err = Fire(Op::kReadAt, PathOf(fd))) return err;
  return real_.ReadAt(fd, buf, n, offset, got);
}

int FakePlatform::GroupsOf(unsigned uid, std::vector<unsigned>* groups) {
  if (int err = Fire(Op::kGroups, std::to_string(uid))) return err;
  return real_.GroupsOf(uid, groups);
}

int FakePlatform::OpenRead(const std::string& path, int* fd) {
  if (int err = Fire(Op::kOpenRead, path)) return err;
  int err = real_.OpenRead(path, fd);
  if (err == 0) paths_[*fd] = path;
  return err;
}

int FakePlatform::OpenDirectory(const std::string& path, int* dir) {
  if (int err = Fire(Op::kOpenDir, path)) return err;
  int err = real_.OpenDirectory(path, dir);
  if (err == 0) paths_[*dir] = path;
  return err;
}

int FakePlatform::TraitsOf(int dir, DirectoryTraits* traits) {
  if (int err = Fire(Op::kTraits, PathOf(dir))) return err;
  int err = real_.TraitsOf(dir, traits);
  bool close_faulted = std::any_of(faults_.begin(), faults_.end(),
                                   [](const Fault& f) { return f.op == Op::kClose; });
  if (close_faulted) traits->reports_at_close = true;
  return err;
}

int FakePlatform::OpenSource(int dir, const std::string& name, int* fd) {
  std::string path = PathIn(dir, name);
  if (int err = Fire(Op::kOpenRead, path)) return err;
  int err = real_.OpenSource(dir, name, fd);
  if (err == 0) {
    paths_[*fd] = path;
    last_source_ = path;
  }
  return err;
}

int FakePlatform::StatOpen(int fd, FileStamp* stamp) {
  if (int err = Fire(Op::kStatOpen, PathOf(fd))) return err;
  int err = real_.StatOpen(fd, stamp);
  if (err == 0 && EndsWith(PathOf(fd), ".$$$")) stamp->mode &= 0700;
  return err;
}

int FakePlatform::StatName(int dir, const std::string& name, FileStamp* stamp) {
  if (int err = Fire(Op::kCheck, PathIn(dir, name))) return err;
  return real_.StatName(dir, name, stamp);
}

void FakePlatform::Close(int fd) {
  paths_.erase(fd);
  passed_.erase(fd);
  real_.Close(fd);
}

int FakePlatform::Read(int fd, char* buf, size_t n, size_t* got) {
  std::string path = PathOf(fd);
  size_t& passed = passed_[fd];
  if (const Fault* f = Find(Op::kRead, path)) {
    if (passed >= f->after_bytes) return Fire(Op::kRead, path);
    n = std::min(n, f->after_bytes - passed);
  }
  int err = real_.Read(fd, buf, n, got);
  if (err == 0) passed += *got;
  for (auto& [suffix, action] : while_read_) {
    if (action && EndsWith(path, suffix) && path == last_source_) {
      std::exchange(action, nullptr)();
      break;
    }
  }
  return err;
}

int FakePlatform::CreateUnnamed(int dir, unsigned mode, int* fd) {
  std::string temp = TempFileName(last_source_);
  if (int err = Fire(Op::kCreateUnnamed, temp)) return err;
  if (int err = Fire(Op::kCreate, temp)) return err;
  int err = real_.CreateUnnamed(dir, mode, fd);
  if (err == 0) paths_[*fd] = temp;
  return err;
}

int FakePlatform::CreateNamed(int dir, const std::string& name, int* fd) {
  std::string temp = TempFileName(last_source_);
  if (int err = Fire(Op::kCreate, temp)) return err;
  int err = real_.CreateNamed(dir, name, fd);
  if (err == 0) paths_[*fd] = temp;
  return err;
}

// A fault after some bytes lets the part that fits reach the file, as a
// full disk does.
int FakePlatform::Written(int fd, const char* data, size_t n) {
  std::string path = PathOf(fd);
  size_t& passed = passed_[fd];
  if (const Fault* f = Find(Op::kWrite, path); f != nullptr && passed + n > f->after_bytes) {
    size_t room = f->after_bytes - std::min(passed, f->after_bytes);
    real_.Write(fd, data, room);
    passed += room;
    return Fire(Op::kWrite, path);
  }
  passed += n;
  return real_.Write(fd, data, n);
}

int FakePlatform::Write(int fd, const char* data, size_t n) { return Written(fd, data, n); }

int FakePlatform::CopyPrefix(int from, int to, uint64_t n) {
  if (const Fault* f = Find(Op::kWrite, PathOf(to))) {
    if (passed_[to] + n > f->after_bytes) {
      std::string prefix(n, '\0');
      size_t got = 0;
      if (int err = real_.ReadAt(from, prefix.data(), n, 0, &got)) return err;
      return Written(to, prefix.data(), got);
    }
  }
  passed_[to] += n;
  return real_.CopyPrefix(from, to, n);
}

int FakePlatform::Flush(int fd) {
  int err = real_.Flush(fd);
  if (int fault = Fire(Op::kClose, PathOf(fd))) return fault;
  return err;
}

int FakePlatform::ListAttributes(int fd, std::vector<std::string>* names) {
  if (int err = Fire(Op::kXattrList, PathOf(fd))) return err;
  return real_.ListAttributes(fd, names);
}

int FakePlatform::GetAttribute(int fd, const std::string& name, std::string* value) {
  if (int err = Fire(Op::kXattrGet, PathOf(fd))) return err;
  return real_.GetAttribute(fd, name, value);
}

int FakePlatform::SetAttribute(int fd, const std::string& name, const std::string& value) {
  if (int err = Fire(Op::kXattrSet, PathOf(fd))) return err;
  return real_.SetAttribute(fd, name, value);
}

int FakePlatform::RemoveAttribute(int fd, const std::string& name) {
  if (int err = Fire(Op::kXattrSet, PathOf(fd))) return err;
  return real_.RemoveAttribute(fd, name);
}

int FakePlatform::SetOwner(int fd, unsigned uid, unsigned gid) {
  if (int err = Fire(Op::kSetAccess, PathOf(fd))) return err;
  return real_.SetOwner(fd, uid, gid);
}

int FakePlatform::SetMode(int fd, unsigned mode) {
  if (int err = Fire(Op::kSetAccess, PathOf(fd))) return err;
  return real_.SetMode(fd, mode);
}

int FakePlatform::Link(int fd, int dir, const std::string& name) {
  if (int err = Fire(Op::kLink, PathOf(fd))) return err;
  return real_.Link(fd, dir, name);
}

int FakePlatform::Rename(int dir, const std::string& from, const std::string& to) {
  if (int err = Fire(Op::kRename, PathIn(dir, to))) return err;
  return real_.Rename(dir, from, to);
}

int FakePlatform::Unlink(int dir, const std::string& name) {
  if (int err = Fire(Op::kUnlink, PathIn(dir, name))) return err;
  return real_.Unlink(dir, name);
}

DateLocale CLocaleDateNames() {
  DateLocale l;
  l.user_locale = false;
  l.short_format = "%m/%d/%y";
  const char* ad[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const char* fd[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                       "Thursday", "Friday", "Saturday"};
  const char* am[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* fm[12] = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
  for (int i = 0; i < 7; ++i) {
    l.abbreviated_days[i] = ad[i];
    l.full_days[i] = fd[i];
  }
  for (int i = 0; i < 12; ++i) {
    l.abbreviated_months[i] = am[i];
    l.full_months[i] = fm[i];
  }
  return l;
}

void RunInProcess(FakePlatform& fake, const std::vector<std::string>& args) {
  RetryingPlatform retrying(fake);
  TMyApplication app(args, "/usr/bin/quillet", retrying);
  app.Run();
}

}  // namespace quillet::testing
