#include "quillet_diff.h"

#include <cerrno>
#include <cstring>

#include "console.h"
#include "file_completion.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "read_file.h"
#include "run_error.h"
#include "source_open.h"
#include "text_diff.h"
#include "versionunit.h"

#include "platform/current.h"

namespace quillet {
namespace {

const std::vector<std::string> kDiffLongOptions = {
    "help", "verbose", "config:", "file:", "recursive:", "name-only", "version"};
constexpr size_t kOutputBuffer = size_t{64} * 1024;
// A file's diff is held in memory up to this size; beyond it, in an
// unnamed file, so that a large file's diff costs no more memory than this.
constexpr size_t kMostHeldInMemory = size_t{256} << 10;
constexpr const char* kSpillDirectory = "/tmp";

// The console of quillet on standard error, so that standard output is the
// diff alone; silent while a file's text is made a second time; one date for
// the whole run, so that both passes over a file make the same text.
class DiffConsole : public Console, public Clock {
 public:
  DiffConsole(Console& console, Clock& clock) : console_(console), clock_(clock) {}
  int WriteOut(std::string_view bytes, size_t* done) override {
    return muted_ ? Muted(bytes, done) : console_.WriteErr(bytes, done);
  }
  int WriteErr(std::string_view bytes, size_t* done) override {
    return muted_ ? Muted(bytes, done) : console_.WriteErr(bytes, done);
  }
  LocalDate Today() override {
    if (!today_known_) {
      today_ = clock_.Today();
      today_known_ = true;
    }
    return today_;
  }
  const DateLocale& UserDateLocale() override { return clock_.UserDateLocale(); }
  void Mute(bool muted) { muted_ = muted; }

 private:
  static int Muted(std::string_view bytes, size_t* done) {
    *done = bytes.size();
    return 0;
  }

  Console& console_;
  Clock& clock_;
  bool muted_ = false;
  bool today_known_ = false;
  LocalDate today_{};
};

// Silences the console for as long as it lives.
class Muted {
 public:
  explicit Muted(Console& console) : console_(dynamic_cast<DiffConsole*>(&console)) {
    if (console_ != nullptr) console_->Mute(true);
  }
  ~Muted() {
    if (console_ != nullptr) console_->Mute(false);
  }
  Muted(const Muted&) = delete;
  Muted& operator=(const Muted&) = delete;

 private:
  DiffConsole* console_;
};

bool HasLongOption(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& arg : args) {
    if (arg == "--" + name) return true;
  }
  return false;
}

// What one pass over a file took from its includes, in order, and the first
// include it had to leave out.
class IncludesRead : public IncludeWatch {
 public:
  void LeftOut(const std::string& path, const std::string& why) override {
    if (!failure_.empty()) return;
    failure_ = path.empty() ? "a line names no include" : "include " + path + ": " + why;
  }
  void Taken(const std::string& path, uint64_t size, uint64_t hash) override {
    taken_.push_back({path, size, hash});
  }
  // Why the file cannot be compared; "" when every include was read.
  const std::string& failure() const { return failure_; }
  // The first include whose bytes differ from those of `first`; "" for none.
  std::string ChangedSince(const IncludesRead& first) const {
    for (size_t i = 0; i < taken_.size() || i < first.taken_.size(); ++i) {
      if (i >= taken_.size() || i >= first.taken_.size()) return first.taken_.back().path;
      const Read& a = taken_[i];
      const Read& b = first.taken_[i];
      if (a.path != b.path || a.size != b.size || a.hash != b.hash) return a.path;
    }
    return "";
  }

 private:
  struct Read {
    std::string path;
    uint64_t size;
    uint64_t hash;
  };
  std::vector<Read> taken_;
  std::string failure_;
};

// Makes the new text of the file read from `source` into `sink`; returns the
// line end of its first line.
LineEnd MakeNewText(SequentialFile& source, const std::string& path, NewText& sink,
                    const HeaderRefresh* refresh, const Reader* owner, IncludesRead* includes) {
  LineReader in(source, path, kSiteSourceRead);
  LineWriter out(sink, path);
  WriteNewText({in, out, sink, CONFIG.OPTIONS, PROJECTDESC.LINE_ENDS, refresh, owner, includes});
  out.Close();
  return in.FirstLineEnd();
}

}  // namespace

TDiffApplication::TDiffApplication(std::vector<std::string> args, std::string executable_path,
                                   FileSystem& file_system, Console& console, Clock& clock,
                                   Console& output)
    : TMyApplication(std::move(args), std::move(executable_path), file_system, console, clock),
      output_(output) {}

const std::vector<std::string>& TDiffApplication::LongOptions() const { return kDiffLongOptions; }

void TDiffApplication::WriteHelp() {
  const std::string help =
      "Usage: " + ExeName() +
      " (options)\n"
      "Shows, as a unified diff, what quillet would change in the files; changes nothing.\n"
      " -h or --help displays this help\n"
      " -c or --config=<filename> config filename\n"
      " -f or --file=<filename> file to compare\n"
      " -r or --recursive=<directory> directory to explore\n"
      " -v or --verbose more detail on standard error\n"
      " --name-only prints only the names of the files that would change\n"
      " --version prints the version\n"
      "Exit status: 0 when no file would change, 1 when some would, 2 on trouble.\n";
  // Asked for, it is the output; after an option error, part of the message.
  if (help_asked_) {
    WriteOut(help);
  } else {
    WriteConsoleLine(help.substr(0, help.size() - 1));
  }
}

void TDiffApplication::DoRun() {
  name_only_ = HasLongOption(Args(), "name-only");
  const bool options_valid = CheckOptions("hvr:c:f:", LongOptions()).empty();
  if (HasLongOption(Args(), "version") && options_valid) {
    Terminate();
    WriteOut(ExeName() + " " + VERSION_STRING() + "\n");
  } else if (ParamCount() == 0) {
    // Nothing to compare: a usage error, told on standard error.
    Terminate();
    usage_error_ = true;
    WriteConsoleLine("Usage: " + ExeName() + " (options); " + ExeName() + " -h tells more.");
  } else if (HasOption('h', "help") && options_valid) {
    Terminate();
    help_asked_ = true;
    WriteHelp();
  } else {
    // A directory the search cannot list leaves its files uncompared.
    SetUnlistedDirectoryReport([this](const std::string& path, int err) {
      FileFailed(path, std::string("cannot be listed: ") + std::strerror(err));
    });
    try {
      TMyApplication::DoRun();
      SetUnlistedDirectoryReport(nullptr);
    } catch (...) {
      SetUnlistedDirectoryReport(nullptr);
      // The diffs of the files before the one that failed are still told,
      // and no part of its own that is still held.
      if (file_starts_at_ != std::string::npos) out_buffer_.resize(file_starts_at_);
      DropSpilled();
      FlushOut();
      throw;
    }
  }
  if (FlushOut() != 0) output_failed_ = true;
}

bool TDiffApplication::ShowsProgress() const { return HasOption('v', "verbose"); }

std::string PathInDiff(const std::string& path) {
  std::string normal = !path.empty() && path[0] == '/' ? "/" : "";
  size_t from = 0;
  while (from <= path.size()) {
    size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    const std::string part = path.substr(from, to - from);
    if (!part.empty() && part != ".") {
      if (!normal.empty() && normal.back() != '/') normal += '/';
      normal += part;
    }
    from = to + 1;
  }
  return normal;
}

void TDiffApplication::ProcessFiles(const std::vector<std::string>& files) {
  // Its notices are no progress: they come without -v too.
  if (!files.empty()) refresh_ = RefreshForRun(CONFIG.OPTIONS | CONSOLE_MODE, CONFIG.FILENAME);
  DirectoryCache dirs(CurrentFileSystem());
  ReaderCache readers(CurrentFileSystem());
  for (const std::string& path : files) {
    // A file's diff goes out whole or not at all: it is held until both
    // passes over the file agree.
    file_starts_at_ = out_buffer_.size();
    if (CONFIG.OPTIONS & CONSOLE_MODE) WriteConsoleLine("Processing " + FileNamePart(path));
    if (DiffFile(path, dirs, readers)) any_change_ = true;
    WriteSpilled();
    file_starts_at_ = std::string::npos;
    if (out_buffer_.size() >= kOutputBuffer) FlushOut();
    if (output_failed_) break;
  }
}

// Compares one file: a first pass finds the lines that would change, a
// second, only where some would, writes them out. Both read the same bytes,
// or the file gives no diff.
bool TDiffApplication::DiffFile(const std::string& path, DirectoryCache& dirs,
                                ReaderCache& readers) {
  PROJECTDESC.FILENAME = path;
  OpenedSource opened;
  BeginFailure failed = OpenSourceFile(CurrentFileSystem(), dirs, path, ListedRoot(), &opened);
  if (failed.not_regular) {
    WriteConsoleLine(NotRegularLine(path));
    FileFailed(path, "no longer a regular file, left as it is");
    return false;
  }
  if (failed.err != 0) {
    RaiseFileError(kSiteSourceOpen, failed.err, path, failed.directory_missing);
  }
  InputFile& first = *opened.file;
  FileStamp stamp;
  if (int err = first.Stat(&stamp)) RaiseFileError(kSiteSourceOpen, err, path);
  const Reader* owner = readers.ForOwner(stamp.uid);
  ChangeFinder found(first);
  CountedFile first_source(found.Source());
  IncludesRead first_includes;
  const HeaderRefresh* refresh = refresh_ ? &*refresh_ : nullptr;
  const LineEnd first_end = MakeNewText(first_source, path, found, refresh, owner, &first_includes);
  // The run's own line on standard error has named the file and the include.
  if (!first_includes.failure().empty()) {
    FileFailed(path, "");
    return false;
  }
  if (found.changes().empty()) return false;
  if (first_end == LineEnd::kLf && PROJECTDESC.LINE_ENDS == LineEnds::kCrLf) {
    NoteLineEnds(path, true);
  }
  if (name_only_) {
    if (int err = WriteOut(path + "\n")) RaiseFileError(kSiteDiffOutput, err, "");
    return true;
  }
  // The second pass reads the same open file again, so that an editor that
  // saves by renaming meanwhile changes nothing of what is compared.
  SourceBytes again(first);
  CountedFile second_source(again);
  IncludesRead second_includes;
  // A failed standard output is the console's failure, not the file's.
  const std::string named = PathInDiff(path);
  HunkWriter hunks(first, found, "a/" + named, "b/" + named, [this](std::string_view bytes) {
    if (int err = WriteOut(bytes)) RaiseFileError(kSiteDiffOutput, err, "");
    return 0;
  });
  {
    Muted muted(CurrentConsole());
    MakeNewText(second_source, path, hunks, refresh, owner, &second_includes);
  }
  std::string changed = second_includes.ChangedSince(first_includes);
  // The second pass is silent: its failure is told here.
  if (!second_includes.failure().empty()) {
    FileFailed(path, second_includes.failure());
  } else if (second_source.size() != first_source.size() ||
             second_source.hash() != first_source.hash()) {
    FileFailed(path, "changed while it was compared");
  } else if (!changed.empty()) {
    FileFailed(path, "include " + changed + ": changed while it was compared");
  } else {
    return true;
  }
  return false;
}

void TDiffApplication::FileFailed(const std::string& path, const std::string& why) {
  file_failed_ = true;
  if (file_starts_at_ != std::string::npos) out_buffer_.resize(file_starts_at_);
  DropSpilled();
  if (!why.empty()) output_.WriteStderr(ExeName() + ": " + path + ": " + why + "\n");
}

int TDiffApplication::WriteOut(std::string_view bytes) {
  if (output_failed_) return EIO;
  out_buffer_.append(bytes);
  // Within a file the diff is held whole.
  if (file_starts_at_ == std::string::npos && out_buffer_.size() >= kOutputBuffer) {
    return FlushOut();
  }
  if (file_starts_at_ != std::string::npos &&
      out_buffer_.size() - file_starts_at_ >= kMostHeldInMemory) {
    Spill();
  }
  return 0;
}

// Moves what is held of the file in progress to an unnamed file; the diffs
// of the files before it, complete, go out first. Where no such file can be
// made, the diff stays in memory.
void TDiffApplication::Spill() {
  if (spill_ == nullptr) {
    std::unique_ptr<Directory> dir;
    if (CurrentFileSystem().OpenDirectory(kSpillDirectory, &dir) != 0) return;
    if (dir->CreateUnnamed(0600, &spill_) != 0) {
      spill_.reset();
      return;
    }
  }
  // The diffs before the file's go out first, then its own to the file.
  if (file_starts_at_ > 0) {
    if (Emit(std::string_view(out_buffer_).substr(0, file_starts_at_)) != 0) return;
    out_buffer_.erase(0, file_starts_at_);
    file_starts_at_ = 0;
  }
  size_t written = 0;
  if (spill_->Write(out_buffer_.data(), out_buffer_.size(), &written) != 0) {
    // The diff cannot be held whole: the file gives none.
    DropSpilled();
    out_buffer_.clear();
    file_failed_ = true;
    output_.WriteStderr(ExeName() + ": " + PROJECTDESC.FILENAME +
                        ": its diff could not be held, left out\n");
    return;
  }
  spilled_ += out_buffer_.size();
  out_buffer_.clear();
}

// The file's diff is whole: what was held in the unnamed file goes out,
// before what is still in memory.
void TDiffApplication::WriteSpilled() {
  if (spill_ == nullptr) return;
  std::string chunk(kOutputBuffer, '\0');
  for (uint64_t at = 0; at < spilled_ && !output_failed_;) {
    size_t got = 0;
    const int err = spill_->ReadAt(chunk.data(), chunk.size(), at, &got);
    if (err != 0 || got == 0) {
      // Part of the diff is out: the run's exit status must not trust it.
      file_failed_ = true;
      output_.WriteStderr(ExeName() + ": " + PROJECTDESC.FILENAME +
                          ": its held diff: " + std::strerror(err != 0 ? err : EIO) + "\n");
      break;
    }
    Emit(std::string_view(chunk.data(), got));
    at += got;
  }
  DropSpilled();
}

void TDiffApplication::DropSpilled() {
  spill_.reset();
  spilled_ = 0;
}

int TDiffApplication::FlushOut() {
  const int err = Emit(out_buffer_);
  out_buffer_.clear();
  return err;
}

// Writes to standard output; its first failure is told, and nothing more
// is written.
int TDiffApplication::Emit(std::string_view bytes) {
  if (output_failed_) return EIO;
  if (bytes.empty()) return 0;
  const int err = output_.WriteStdout(bytes);
  if (err != 0) {
    output_failed_ = true;
    output_.WriteStderr(ExeName() + ": standard output: " + std::strerror(err) + "\n");
  }
  return err;
}

int TDiffApplication::ExitStatus() const {
  if (usage_error_ || StoppedOnError() || ErrorReported() || output_failed_ || file_failed_) {
    return 2;
  }
  return any_change_ ? 1 : 0;
}

int RunQuilletDiff(int argc, char** argv) {
  SetUpProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  DiffConsole console(DefaultConsole(), DefaultClock());
  TDiffApplication app(std::move(args), argc > 0 ? argv[0] : "quillet-diff", DefaultFileSystem(),
                       console, console, DefaultConsole());
  app.Run();
  return app.ExitStatus();
}

}  // namespace quillet
