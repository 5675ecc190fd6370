#include "fake_platform.h"

#include <cerrno>
#include <utility>

#include "platform/file_rewrite.h"
#include "platform/posix_rewrite_calls.h"
#include "quillet.h"

namespace quillet::testing {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class FaultyReader : public SequentialFile {
 public:
  FaultyReader(std::unique_ptr<SequentialFile> inner, const Fault* fault)
      : inner_(std::move(inner)), fault_(fault) {}
  int Read(char* buf, size_t n, size_t* got) override {
    if (fault_ != nullptr) {
      if (passed_ >= fault_->after_bytes) return fault_->err;
      n = std::min(n, fault_->after_bytes - passed_);
    }
    int err = inner_->Read(buf, n, got);
    passed_ += *got;
    return err;
  }

 private:
  std::unique_ptr<SequentialFile> inner_;
  const Fault* fault_;
  size_t passed_ = 0;
};

}  // namespace

class FaultyRewriteCalls : public RewriteCalls {
 public:
  explicit FaultyRewriteCalls(FakePlatform* fake) : fake_(fake) {}

  // The paths that faults of the next rewrite are matched against.
  void BeginOn(const std::string& source) {
    source_ = source;
    temp_ = TempFileName(source);
    source_read_ = 0;
    written_ = 0;
    output_fd_ = -1;
  }

  int ResolveLinks(const std::string& path, std::string* target) override {
    return real_.ResolveLinks(path, target);
  }
  int OpenDirectory(const std::string& path, int* dir) override {
    return real_.OpenDirectory(path, dir);
  }
  int OpenSource(int dir, const std::string& name, int* fd) override {
    if (const Fault* f = Source(Op::kOpenRead)) return f->err;
    return real_.OpenSource(dir, name, fd);
  }
  int StatOpen(int fd, FileStamp* stamp) override { return real_.StatOpen(fd, stamp); }
  int StatName(int dir, const std::string& name, FileStamp* stamp) override {
    if (const Fault* f = Source(Op::kCheck)) return f->err;
    return real_.StatName(dir, name, stamp);
  }
  bool MayWrite(int dir, const std::string& name, const FileStamp& stamp) override {
    return real_.MayWrite(dir, name, stamp);
  }
  int Read(int fd, char* buf, size_t n, size_t* got) override {
    if (const Fault* f = Source(Op::kRead)) {
      if (source_read_ >= f->after_bytes) return f->err;
      n = std::min(n, f->after_bytes - source_read_);
    }
    int err = real_.Read(fd, buf, n, got);
    source_read_ += *got;
    if (std::function<void()> action = fake_->TakeWhileRead(source_)) action();
    return err;
  }
  int ReadAt(int fd, char* buf, size_t n, uint64_t offset, size_t* got) override {
    return real_.ReadAt(fd, buf, n, offset, got);
  }
  int CreateUnnamed(int dir, int* fd) override {
    if (const Fault* f = Temp(Op::kCreateUnnamed)) return f->err;
    if (const Fault* f = Temp(Op::kCreate)) return f->err;
    int err = real_.CreateUnnamed(dir, fd);
    if (err == 0) output_fd_ = *fd;
    return err;
  }
  int CreateNamed(int dir, const std::string& name, int* fd) override {
    if (const Fault* f = Temp(Op::kCreate)) return f->err;
    int err = real_.CreateNamed(dir, name, fd);
    if (err == 0) output_fd_ = *fd;
    return err;
  }
  int Write(int fd, const char* data, size_t n) override { return Written(fd, data, n); }
  int CopyPrefix(int from, int to, uint64_t n) override {
    if (const Fault* f = Temp(Op::kWrite); f != nullptr && written_ + n > f->after_bytes) {
      std::string prefix(n, '\0');
      size_t got = 0;
      if (int err = real_.ReadAt(from, prefix.data(), n, 0, &got)) return err;
      return Written(to, prefix.data(), got);
    }
    written_ += n;
    return real_.CopyPrefix(from, to, n);
  }
  int Flush(int fd) override {
    int err = real_.Flush(fd);
    if (const Fault* f = Temp(Op::kClose)) return f->err;
    return err;
  }
  int ListAttributes(int fd, std::vector<std::string>* names) override {
    if (const Fault* f = Of(fd, Op::kXattrList)) return f->err;
    return real_.ListAttributes(fd, names);
  }
  int GetAttribute(int fd, const std::string& name, std::string* value) override {
    if (const Fault* f = Of(fd, Op::kXattrGet)) return f->err;
    return real_.GetAttribute(fd, name, value);
  }
  int SetAttribute(int fd, const std::string& name, const std::string& value) override {
    if (const Fault* f = Of(fd, Op::kXattrSet)) return f->err;
    return real_.SetAttribute(fd, name, value);
  }
  int RemoveAttribute(int fd, const std::string& name) override {
    if (const Fault* f = Of(fd, Op::kXattrSet)) return f->err;
    return real_.RemoveAttribute(fd, name);
  }
  int SetOwner(int fd, unsigned uid, unsigned gid) override {
    if (const Fault* f = Temp(Op::kSetAccess)) return f->err;
    return real_.SetOwner(fd, uid, gid);
  }
  int SetMode(int fd, unsigned mode) override {
    if (const Fault* f = Temp(Op::kSetAccess)) return f->err;
    return real_.SetMode(fd, mode);
  }
  void HoldSignals() override { real_.HoldSignals(); }
  void ReleaseSignals() override { real_.ReleaseSignals(); }
  int Link(int fd, int dir, const std::string& name) override {
    if (const Fault* f = Temp(Op::kLink)) return f->err;
    return real_.Link(fd, dir, name);
  }
  int Rename(int dir, const std::string& from, const std::string& to) override {
    if (const Fault* f = Source(Op::kRename)) return f->err;
    return real_.Rename(dir, from, to);
  }
  int Unlink(int dir, const std::string& name) override { return real_.Unlink(dir, name); }
  void Close(int fd) override {
    if (fd == output_fd_) output_fd_ = -1;
    real_.Close(fd);
  }
  unsigned ProcessId() override { return real_.ProcessId(); }
  bool NamesOpenFile(const std::string& path, int fd) override {
    return real_.NamesOpenFile(path, fd);
  }

 private:
  const Fault* Source(Op op) const { return fake_->FaultFor(op, source_); }
  const Fault* Temp(Op op) const { return fake_->FaultFor(op, temp_); }
  // The source's attributes are matched by its path, the output's by its
  // temporary name.
  const Fault* Of(int fd, Op op) const { return fd == output_fd_ ? Temp(op) : Source(op); }

  int Written(int fd, const char* data, size_t n) {
    if (const Fault* f = Temp(Op::kWrite); f != nullptr && written_ + n > f->after_bytes) {
      size_t room = f->after_bytes - std::min(written_, f->after_bytes);
      real_.Write(fd, data, room);  // the part that fit is on disk, as with a full disk
      written_ += room;
      return f->err;
    }
    written_ += n;
    return real_.Write(fd, data, n);
  }

  FakePlatform* fake_;
  PosixRewriteCalls real_;
  std::string source_;
  std::string temp_;
  size_t source_read_ = 0;
  size_t written_ = 0;
  int output_fd_ = -1;
};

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

FakePlatform::FakePlatform()
    : rewrite_calls_(std::make_unique<FaultyRewriteCalls>(this)), locale_(CLocaleDateNames()) {
  SetCurrentPlatform(this);
}
FakePlatform::~FakePlatform() { SetCurrentPlatform(nullptr); }

std::function<void()> FakePlatform::TakeWhileRead(const std::string& path) {
  for (auto& [suffix, action] : while_read_) {
    if (action && EndsWith(path, suffix)) return std::exchange(action, nullptr);
  }
  return nullptr;
}

const Fault* FakePlatform::FaultFor(Op op, const std::string& path) const {
  for (const Fault& f : faults_) {
    if (f.op == op && EndsWith(path, f.path_suffix)) return &f;
  }
  return nullptr;
}

int FakePlatform::WriteStdout(std::string_view bytes) {
  if (const Fault* f = FaultFor(Op::kStdout, "")) {
    if (out_.size() + bytes.size() > f->after_bytes) return f->err;
  }
  out_.append(bytes);
  if (output_action_ && out_.size() >= at_output_) std::exchange(output_action_, nullptr)();
  return 0;
}

int FakePlatform::OpenRead(const std::string& path, std::unique_ptr<SequentialFile>* file) {
  if (const Fault* f = FaultFor(Op::kOpenRead, path)) return f->err;
  std::unique_ptr<SequentialFile> inner;
  if (int err = real_.OpenRead(path, &inner)) return err;
  *file = std::make_unique<FaultyReader>(std::move(inner), FaultFor(Op::kRead, path));
  return 0;
}

int FakePlatform::ReadWholeFile(const std::string& path, std::string* contents) {
  if (const Fault* f = FaultFor(Op::kReadWhole, path)) return f->err;
  return real_.ReadWholeFile(path, contents);
}

int FakePlatform::BeginRewrite(const std::string& path, std::unique_ptr<FileRewrite>* rewrite) {
  rewrite_calls_->BeginOn(path);
  return FileRewrite::Begin(*rewrite_calls_, path, rewrite);
}

int FakePlatform::ListDir(const std::string& dir, std::vector<DirEntry>* entries) {
  if (const Fault* f = FaultFor(Op::kListDir, dir)) return f->err;
  return real_.ListDir(dir, entries);
}

void RunInProcess(const std::vector<std::string>& args) {
  TMyApplication app(args, "/usr/bin/quillet");
  app.Run();
}

}  // namespace quillet::testing
