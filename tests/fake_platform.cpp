// The fake file system, console and clock: faults fired by the path of each object.
#include "fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "file_rewrite.h"
#include "platform/retrying_file_system.h"
#include "quillet.h"

namespace quillet::testing {
namespace {

// Faults and hooks match by path suffix, so "lic.txt" hits an absolute path ending in it; an empty
// suffix matches every path, and an empty path matches only an empty suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// A file being read: a source, an include or the description.
class FakeInputFile : public InputFileWrapper {
 public:
  // path_ is the name faults are matched against, given by whoever opened the file.
  FakeInputFile(FakePlatform& fake, std::unique_ptr<InputFile> real, std::string path)
      : InputFileWrapper(std::move(real)), fake_(fake), path_(std::move(path)) {}
  const std::string& path() const override { return path_; }

  // A matching kRead fault clips reads so the bytes passed never exceed after_bytes; the first
  // Read after that limit fires. Example: after_bytes 20, 46-byte file: a 4096-byte Read returns
  // 20 bytes, the next Read returns the fault's error.
  int Read(char* buf, size_t n, size_t* got) override {
    if (const Fault* f = fake_.Find(Op::kRead, path_)) {
      if (passed_ >= f->after_bytes) return fake_.Fire(Op::kRead, path_);
      // passed_ is below after_bytes here, so the clipped count is at least 1.
      n = std::min(n, f->after_bytes - passed_);
    }
    int err = target().Read(buf, n, got);
    // Only successful reads count toward the limit.
    if (err == 0) passed_ += *got;
    // Lets a while-read action run once the source being completed has been read from.
    fake_.AfterRead(path_);
    return err;
  }
  // Each other call fires the fault of its own op on path_ first and reaches the real file only
  // when none fires.
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    if (int err = fake_.Fire(Op::kReadAt, path_)) return err;
    return target().ReadAt(buf, n, offset, got);
  }
  int Stat(FileStamp* stamp) override {
    if (int err = fake_.Fire(Op::kStatOpen, path_)) return err;
    return target().Stat(stamp);
  }
  int ListAttributes(std::vector<std::string>* names) override {
    if (int err = fake_.Fire(Op::kXattrList, path_)) return err;
    return target().ListAttributes(names);
  }
  int GetAttribute(const std::string& name, std::string* value) override {
    if (int err = fake_.Fire(Op::kXattrGet, path_)) return err;
    return target().GetAttribute(name, value);
  }
  int ResolvedPath(std::string* path) override {
    if (int err = fake_.Fire(Op::kResolve, path_)) return err;
    return target().ResolvedPath(path);
  }

 private:
  FakePlatform& fake_;
  std::string path_;
  size_t passed_ = 0;  // bytes read so far
};

// The new text of a source, under the source's temporary name from its
// creation on, or another file made to hold bytes.
class FakeOutputFile : public OutputFileWrapper {
 public:
  FakeOutputFile(FakePlatform& fake, std::unique_ptr<OutputFile> real, std::string path)
      : OutputFileWrapper(std::move(real)), fake_(fake), path_(std::move(path)) {}
  const std::string& path() const override { return path_; }

  // A fault after some bytes lets the part that fits reach the file, as a
  // full disk does.
  int Write(const char* data, size_t n, size_t* done) override {
    // A write that would cross after_bytes writes only the room left, then fires. Example:
    // after_bytes 10, passed_ 5, n 21: room 5, the file gets 5 more bytes, then ENOSPC; room is 0
    // once the limit is passed.
    if (const Fault* f = fake_.Find(Op::kWrite, path_);
        f != nullptr && passed_ + n > f->after_bytes) {
      size_t room = f->after_bytes - std::min(passed_, f->after_bytes);
      target().Write(data, room, done);
      passed_ += room;
      return fake_.Fire(Op::kWrite, path_);
    }
    // passed_ counts bytes asked for, not bytes the real file reports written.
    passed_ += n;
    return target().Write(data, n, done);
  }
  int Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) override {
    // The real file system copies between real objects, so the wrapped source is unwrapped first.
    InputFile& real_from = InputFileWrapper::Unwrapped(from);
    *done = 0;
    if (const Fault* f = fake_.Find(Op::kWrite, path_);
        f != nullptr && passed_ + n > f->after_bytes) {
      // A copy that would cross the limit is turned into ReadAt on the real source plus Write, so
      // the partial-write rule above applies and done reports only the bytes that fit.
      std::string prefix(n, '\0');
      size_t got = 0;
      if (int err = real_from.ReadAt(prefix.data(), n, offset, &got)) return err;
      size_t wrote = 0;
      int err = Write(prefix.data(), got, &wrote);
      *done = wrote;
      return err;
    }
    passed_ += n;
    return target().Copy(real_from, offset, n, done);
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    if (int err = fake_.Fire(Op::kReadAt, path_)) return err;
    return target().ReadAt(buf, n, offset, got);
  }
  int Flush() override {
    // The real flush runs first so the data reaches the file; a kClose fault then replaces its
    // result.
    int err = target().Flush();
    if (int fault = fake_.Fire(Op::kClose, path_)) return fault;
    return err;
  }
  // The new text's file looks made as for a user whose umask keeps new files
  // private: the rewrite then always sets the mode, which a fault can refuse.
  int Stat(FileStamp* stamp) override {
    if (int err = fake_.Fire(Op::kStatOpen, path_)) return err;
    int err = target().Stat(stamp);
    // Example: a temporary created 0644 reports 0600.
    if (err == 0 && EndsWith(path_, ".$$$")) stamp->mode &= 0700;
    return err;
  }
  int ListAttributes(std::vector<std::string>* names) override {
    if (int err = fake_.Fire(Op::kXattrList, path_)) return err;
    return target().ListAttributes(names);
  }
  int SetAttribute(const std::string& name, const std::string& value) override {
    if (int err = fake_.Fire(Op::kXattrSet, path_)) return err;
    return target().SetAttribute(name, value);
  }
  int RemoveAttribute(const std::string& name) override {
    if (int err = fake_.Fire(Op::kXattrSet, path_)) return err;
    return target().RemoveAttribute(name);
  }
  int SetOwner(unsigned uid, unsigned gid) override {
    if (int err = fake_.Fire(Op::kSetAccess, path_)) return err;
    return target().SetOwner(uid, gid);
  }
  int SetMode(unsigned mode) override {
    if (int err = fake_.Fire(Op::kSetAccess, path_)) return err;
    return target().SetMode(mode);
  }
  int LinkInto(Directory& dir, const std::string& name) override {
    if (int err = fake_.Fire(Op::kLink, path_)) return err;
    return target().LinkInto(DirectoryWrapper::Unwrapped(dir), name);
  }
  int IsNamedBy(const std::string& path, bool* names) override {
    // Matched against the path asked about, not path_; a fault also answers "not named".
    if (int err = fake_.Fire(Op::kSameFile, path)) {
      *names = false;
      return err;
    }
    return target().IsNamedBy(path, names);
  }

 private:
  FakePlatform& fake_;
  std::string path_;
  size_t passed_ = 0;  // bytes written so far
};

// Wraps a real directory; each entry is matched by the path PathIn builds from path_ and the
// entry's name.
class FakeDirectory : public DirectoryWrapper {
 public:
  FakeDirectory(FakePlatform& fake, std::unique_ptr<Directory> real, std::string path)
      : DirectoryWrapper(std::move(real)), fake_(fake), path_(std::move(path)) {}
  const std::string& path() const override { return path_; }

  int List(std::vector<DirEntry>* entries) override {
    if (int err = fake_.Fire(Op::kListDir, PathIn(path_, ""))) return err;
    return target().List(entries);
  }
  int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) override {
    std::string path = PathIn(path_, name);
    if (int err = fake_.Fire(Op::kOpenDir, path)) return err;
    int err = target().OpenSubdirectory(name, sub);
    // Subdirectories are wrapped too, so faults reach files below them.
    if (err == 0) *sub = std::make_unique<FakeDirectory>(fake_, std::move(*sub), path);
    return err;
  }
  int Traits(DirectoryTraits* traits) override {
    if (int err = fake_.Fire(Op::kTraits, path_)) return err;
    int err = target().Traits(traits);
    // Any registered kClose fault makes the directory claim it reports errors at close, whatever
    // the real traits say.
    if (fake_.CloseFaulted()) traits->reports_at_close = true;
    return err;
  }
  int OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) override {
    std::string path = PathIn(path_, name);
    if (int err = fake_.Fire(Op::kOpenRead, path)) return err;
    int err = target().OpenSource(name, file);
    if (err == 0) {
      *file = std::make_unique<FakeInputFile>(fake_, std::move(*file), path);
      // last_source_ is later read by temporary creation and AfterRead, so a source must be opened
      // here before its temporary is made.
      fake_.last_source_ = path;
    }
    return err;
  }
  int StatName(const std::string& name, FileStamp* stamp) override {
    if (int err = fake_.Fire(Op::kCheck, PathIn(path_, name))) return err;
    return target().StatName(name, stamp);
  }
  int MayWrite(const std::string& name, const FileStamp& stamp, bool* may) override {
    if (int err = fake_.Fire(Op::kMayWrite, PathIn(path_, name))) {
      *may = false;
      return err;
    }
    return target().MayWrite(name, stamp, may);
  }
  int CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) override {
    // The new file is keyed on the source's temporary name, not on any name it really has, so
    // faults on "a.$$$" hit it; both kCreateUnnamed and kCreate fire, so a kCreate fault hits
    // either way of creating.
    std::string temp = TempFileName(fake_.last_source_);
    if (int err = fake_.Fire(Op::kCreateUnnamed, temp)) return err;
    if (int err = fake_.Fire(Op::kCreate, temp)) return err;
    return Made(target().CreateUnnamed(mode, file), temp, file);
  }
  int CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) override {
    // The name argument is ignored for matching; the temporary name of last_source_ is used as
    // above.
    std::string temp = TempFileName(fake_.last_source_);
    if (int err = fake_.Fire(Op::kCreate, temp)) return err;
    return Made(target().CreateNamed(name, file), temp, file);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (int err = fake_.Fire(Op::kRename, PathIn(path_, to))) return err;
    return target().Rename(from, to);
  }
  int Unlink(const std::string& name) override {
    if (int err = fake_.Fire(Op::kUnlink, PathIn(path_, name))) return err;
    return target().Unlink(name);
  }

 private:
  int Made(int err, const std::string& path, std::unique_ptr<OutputFile>* file) {
    if (err == 0) *file = std::make_unique<FakeOutputFile>(fake_, std::move(*file), path);
    return err;
  }

  FakePlatform& fake_;
  std::string path_;
};

// Wraps the real POSIX file system held in posix_.
FakePlatform::FakePlatform() : FakePlatform(posix_) {}

FakePlatform::FakePlatform(FileSystem& underneath)
    : FileSystemWrapper(underneath), locale_(CLocaleDateNames()) {}

FakePlatform::~FakePlatform() = default;

// Counts are indexed like faults_, and the vector may be shorter than faults_ until Find has run.
std::vector<int> FakePlatform::Fired() const { return fired_; }

// Returns the first fault, in order of addition, that matches op and suffix and still has uses
// left; a negative times means no limit. It counts nothing.
Fault* FakePlatform::Find(Op op, const std::string& path) {
  for (size_t i = 0; i < faults_.size(); ++i) {
    Fault& f = faults_[i];
    if (f.op != op || !EndsWith(path, f.path_suffix)) continue;
    // Faults may be added after earlier calls, so the counts grow lazily.
    if (fired_.size() < faults_.size()) fired_.resize(faults_.size());
    if (f.times >= 0 && fired_[i] >= f.times) continue;
    return &f;
  }
  return nullptr;
}

// Runs matching before-call hooks, then the fault: its first after_calls calls pass, later ones
// return err and count. Example: after_calls 2, times 1: calls 1 and 2 pass, call 3 fails, call 4
// passes or meets a later matching fault.
int FakePlatform::Fire(Op op, const std::string& path) {
  for (CallHook& hook : before_call_) {
    if (hook.op != op || !EndsWith(path, hook.suffix) || !hook.action) continue;
    // The action is cleared before it runs, so it runs once, even if it calls back into Fire.
    if (++hook.seen == hook.nth) std::exchange(hook.action, nullptr)();
  }
  Fault* f = Find(op, path);
  if (f == nullptr) return 0;
  // Find returns a pointer into faults_, so the difference is its index.
  size_t index = static_cast<size_t>(f - faults_.data());
  if (let_through_.size() < faults_.size()) let_through_.resize(faults_.size());
  if (let_through_[index] < f->after_calls) {
    ++let_through_[index];
    return 0;
  }
  ++fired_[index];
  return f->err;
}

bool FakePlatform::CloseFaulted() const {
  return std::any_of(faults_.begin(), faults_.end(),
                     [](const Fault& f) { return f.op == Op::kClose; });
}

// Runs at most one action per read: the first whose suffix matches and whose path is the source
// being completed, cleared before it runs.
void FakePlatform::AfterRead(const std::string& path) {
  for (auto& [suffix, action] : while_read_) {
    if (action && EndsWith(path, suffix) && path == last_source_) {
      std::exchange(action, nullptr)();
      break;
    }
  }
}

// Console output is collected in out_. A kStdout fault must have an empty suffix, since the path
// is empty; once appending would pass after_bytes, nothing is appended and Fire's result is
// returned.
int FakePlatform::WriteOut(std::string_view bytes, size_t* done) {
  *done = 0;
  if (const Fault* f = Find(Op::kStdout, "")) {
    if (out_.size() + bytes.size() > f->after_bytes) return Fire(Op::kStdout, "");
  }
  out_.append(bytes);
  *done = bytes.size();
  // The output action runs once, the first time out_ reaches at_output_ bytes.
  if (output_action_ && out_.size() >= at_output_) std::exchange(output_action_, nullptr)();
  return 0;
}

int FakePlatform::StatPath(const std::string& path, FileKind* kind) {
  // On a fault the kind is also set to missing, so the output is never left unset.
  if (int err = Fire(Op::kStat, path)) {
    *kind = FileKind::kMissing;
    return err;
  }
  return target().StatPath(path, kind);
}

int FakePlatform::ResolveLinks(const std::string& path, std::string* resolved) {
  if (int err = Fire(Op::kResolve, path)) return err;
  return target().ResolveLinks(path, resolved);
}

int FakePlatform::StatPathStamp(const std::string& path, FileStamp* stamp) {
  if (int err = Fire(Op::kStat, path)) return err;
  return target().StatPathStamp(path, stamp);
}

int FakePlatform::GetPathAttribute(const std::string& path, const std::string& name,
                                   std::string* value) {
  if (int err = Fire(Op::kXattrGet, path)) return err;
  return target().GetPathAttribute(path, name, value);
}

int FakePlatform::OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) {
  if (int err = Fire(Op::kOpenRead, path)) return err;
  int err = target().OpenRead(path, file);
  if (err == 0) *file = std::make_unique<FakeInputFile>(*this, std::move(*file), path);
  return err;
}

int FakePlatform::OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) {
  if (int err = Fire(Op::kOpenDir, path)) return err;
  int err = target().OpenDirectory(path, dir);
  if (err == 0) *dir = std::make_unique<FakeDirectory>(*this, std::move(*dir), path);
  return err;
}

int FakePlatform::GroupsOf(unsigned uid, std::vector<unsigned>* groups) {
  // The fault path is the decimal uid, so suffix matching makes "0" hit uid 0, 10 and 100 alike.
  if (int err = Fire(Op::kGroups, std::to_string(uid))) return err;
  return target().GroupsOf(uid, groups);
}

// Names and short format match the POSIX C locale, where %x gives "%m/%d/%y".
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

// The application is given retrying layers over the fake and a fixed program path, so it runs in
// this process against the fake's faults and console.
void RunInProcess(FakePlatform& fake, const std::vector<std::string>& args) {
  RetryingFileSystem file_system(fake);
  RetryingConsole console(fake);
  TMyApplication app(args, "/usr/bin/quillet", file_system, console, fake);
  app.Run();
}

}  // namespace quillet::testing
