// quillet-diff: the run of quillet, its files compared instead of replaced.
#include "quillet_diff.h"

#include <cerrno>
#include <cstring>

#include "console.h"
#include "console_report.h"
#include "file_completion.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "read_file.h"
#include "run_error.h"
#include "source_open.h"
#include "text_diff.h"
#include "versionunit.h"

namespace quillet {
namespace {

const std::vector<std::string> kDiffLongOptions = {
    "help", "verbose", "config:", "file:", "recursive:", "name-only", "version"};
constexpr size_t kOutputBuffer = size_t{64} * 1024;
// A file's diff is held in memory up to this size; beyond it, in an
// unnamed file, so that a large file's diff costs no more memory than this.
constexpr size_t kMostHeldInMemory = size_t{256} << 10;
constexpr const char* kSpillDirectory = "/tmp";

bool HasLongOption(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& arg : args) {
    if (arg == "--" + name) return true;
  }
  return false;
}

// What one pass over a file took from its includes, in order, and the first
// include it had to leave out.
class IncludesRead {
 public:
  void LeftOut(const IncludeLeftOut& what) {
    if (!failure_.empty()) return;
    switch (what.trouble) {
      case IncludeTrouble::kNotNamed: failure_ = "a line names no include"; return;
      case IncludeTrouble::kNotFound: failure_ = "include " + what.include + ": not found"; return;
      case IncludeTrouble::kNotOpened:
        failure_ = "include " + what.include + ": cannot be opened";
        return;
    }
  }
  void Taken(const std::string& path, uint64_t size, uint64_t hash) {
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

}  // namespace

// quillet's lines, on standard error; the notices of the headers come
// without -v too, and what a pass takes from its includes is kept.
class TDiffApplication::DiffReport : public ConsoleReport {
 public:
  DiffReport(TDiffApplication& app, uint8_t options)
      : ConsoleReport(app.console(), options), app_(app) {}
  void RefreshNotice(const std::string& line) override { console().Line(line); }
  // Its files are left uncompared.
  void DirectoryUnlisted(const std::string& path, int err) override {
    app_.FileFailed(path, "cannot be listed: " + SystemErrorText(err));
  }
  void IncludeDropped(const IncludeLeftOut& what) override {
    ConsoleReport::IncludeDropped(what);
    if (includes_ != nullptr) includes_->LeftOut(what);
  }
  void IncludeTaken(const std::string& path, uint64_t size, uint64_t hash) override {
    if (includes_ != nullptr) includes_->Taken(path, size, hash);
  }
  void KeepIncludesIn(IncludesRead* includes) { includes_ = includes; }

 private:
  TDiffApplication& app_;
  IncludesRead* includes_ = nullptr;
};

namespace {

// The report keeps the includes of a pass in `includes` for as long as it
// lives, also when the pass ends in an error.
class KeptIncludes {
 public:
  KeptIncludes(TDiffApplication::DiffReport& report, IncludesRead* includes) : report_(report) {
    report_.KeepIncludesIn(includes);
  }
  ~KeptIncludes() { report_.KeepIncludesIn(nullptr); }
  KeptIncludes(const KeptIncludes&) = delete;
  KeptIncludes& operator=(const KeptIncludes&) = delete;

 private:
  TDiffApplication::DiffReport& report_;
};

}  // namespace

namespace {

// The second pass over a file tells nothing; it keeps what it takes from
// its includes, and takes the same way as the first pass.
class SilentPass : public RunReport {
 public:
  SilentPass(const RunReport& first, IncludesRead& includes) : first_(first), includes_(includes) {}
  bool WantsDetail() const override { return first_.WantsDetail(); }
  void IncludeDropped(const IncludeLeftOut& what) override { includes_.LeftOut(what); }
  void IncludeTaken(const std::string& path, uint64_t size, uint64_t hash) override {
    includes_.Taken(path, size, hash);
  }

 private:
  const RunReport& first_;
  IncludesRead& includes_;
};

// Makes the new text of the file read from `source` into `sink`; returns the
// line end of its first line.
LineEnd MakeNewText(const RunSettings& settings, RunReport& report, SequentialFile& source,
                    const std::string& path, NewText& sink, const HeaderRefresh* refresh,
                    const Reader* owner) {
  LineReader in(source, path, kSiteSourceRead);
  LineWriter out(sink, path);
  FileJob job(settings, path, report, in, out, sink);
  job.refresh = refresh;
  job.owner = owner;
  WriteNewText(job);
  out.Close();
  return in.FirstLineEnd();
}

// What the first pass over a file read and found.
struct FirstPass {
  InputFile& file;
  const ChangeFinder& found;
  const CountedFile& source;
  const IncludesRead& includes;
  const Reader* owner;
  const HeaderRefresh* refresh;
};

// The second pass over a file, silent, which writes its hunks through
// `write`; why its diff cannot be trusted, "" when both passes read the same
// bytes. It reads the same open file again, so that an editor that saves by
// renaming meanwhile changes nothing of what is compared.
std::string WriteHunks(const RunSettings& settings, const std::string& path, const FirstPass& first,
                       std::string old_name, std::string new_name, HunkWriter::Sink write) {
  SourceBytes again(first.file);
  CountedFile source(again);
  IncludesRead includes;
  HunkWriter hunks(first.file, first.found, std::move(old_name), std::move(new_name),
                   std::move(write));
  SilentPass silent(settings.report, includes);
  MakeNewText(settings, silent, source, path, hunks, first.refresh, first.owner);
  if (!includes.failure().empty()) return includes.failure();
  if (source.size() != first.source.size() || source.hash() != first.source.hash()) {
    return "changed while it was compared";
  }
  std::string changed = includes.ChangedSince(first.includes);
  if (!changed.empty()) return "include " + changed + ": changed while it was compared";
  return "";
}

}  // namespace

TDiffApplication::TDiffApplication(std::vector<std::string> args, std::string executable_path,
                                   FileSystem& file_system, Console& streams, Clock& clock,
                                   ConsoleLines::Stream lines)
    : TMyApplication(std::move(args), std::move(executable_path), file_system, streams, clock,
                     lines),
      output_(streams) {}

TDiffApplication::~TDiffApplication() = default;

std::unique_ptr<RunReport> TDiffApplication::MakeReport() {
  auto report = std::make_unique<DiffReport>(*this, CONFIG.OPTIONS);
  diff_report_ = report.get();
  return report;
}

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
    console().Line(help.substr(0, help.size() - 1));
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
    console().Line("Usage: " + ExeName() + " (options); " + ExeName() + " -h tells more.");
  } else if (HasOption('h', "help") && options_valid) {
    Terminate();
    help_asked_ = true;
    WriteHelp();
  } else {
    try {
      TMyApplication::DoRun();
    } catch (...) {
      DropFileInProgress();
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

std::optional<RunError> TDiffApplication::ProcessFiles(const std::vector<std::string>& files) {
  const RunSettings settings = SettingsForRun();
  if (!files.empty()) refresh_ = RefreshForRun(settings, CONFIG.FILENAME);
  DirectoryCache dirs(settings.files);
  ReaderCache readers(settings.files);
  for (const std::string& path : files) {
    // A file's diff goes out whole or not at all: it is held until both
    // passes over the file agree.
    file_starts_at_ = out_buffer_.size();
    file_in_progress_ = path;
    settings.report.FileStarted(path);
    try {
      if (DiffFile(settings, path, dirs, readers)) any_change_ = true;
    } catch (...) {
      // The diffs of the files before it are still told, and no part of
      // its own.
      DropFileInProgress();
      FlushOut();
      return ErrorInFlight();
    }
    WriteSpilled();
    file_starts_at_ = std::string::npos;
    if (out_buffer_.size() >= kOutputBuffer) FlushOut();
    if (output_failed_) break;
  }
  return std::nullopt;
}

// What is held of the file in progress is no diff: it is dropped.
void TDiffApplication::DropFileInProgress() {
  if (file_starts_at_ != std::string::npos) out_buffer_.resize(file_starts_at_);
  DropSpilled();
}

// Compares one file: a first pass finds the lines that would change, a
// second, only where some would, writes them out. Both read the same bytes,
// or the file gives no diff.
bool TDiffApplication::DiffFile(const RunSettings& settings, const std::string& path,
                                DirectoryCache& dirs, ReaderCache& readers) {
  PROJECTDESC.FILENAME = path;
  OpenedSource opened;
  std::optional<RunError> failed =
      OpenSourceFile(settings.files, dirs, path, ListedRoot(), &opened);
  if (failed && NoLongerRegular(*failed)) {
    settings.report.FileNotRegular(path);
    FileFailed(path, "no longer a regular file, left as it is");
    return false;
  }
  if (failed) throw *failed;  // the comparison's entry point returns it
  InputFile& first = *opened.file;
  FileStamp stamp;
  if (int err = first.Stat(&stamp)) RaiseFileError(kSiteSourceOpen, err, path);
  const Reader* owner = readers.ForOwner(stamp.uid);
  ChangeFinder found(first);
  CountedFile first_source(found.Source());
  IncludesRead first_includes;
  const HeaderRefresh* refresh = refresh_ ? &*refresh_ : nullptr;
  LineEnd first_end;
  {
    const KeptIncludes kept(*diff_report_, &first_includes);
    first_end = MakeNewText(settings, *diff_report_, first_source, path, found, refresh, owner);
  }
  // The run's own line on standard error has named the file and the include.
  if (!first_includes.failure().empty()) {
    FileFailed(path, "");
    return false;
  }
  if (found.changes().empty()) return false;
  if (first_end == LineEnd::kLf && settings.description.LINE_ENDS == LineEnds::kCrLf) {
    NoteLineEnds(path, true);
  }
  if (name_only_) {
    if (int err = WriteOut(path + "\n")) RaiseFileError(kSiteDiffOutput, err, "");
    return true;
  }
  const std::string named = PathInDiff(path);
  const std::string trouble =
      WriteHunks(settings, path, {first, found, first_source, first_includes, owner, refresh},
                 "a/" + named, "b/" + named, [this](std::string_view bytes) {
                   // A failed standard output is the console's failure, not the file's.
                   if (int err = WriteOut(bytes)) RaiseFileError(kSiteDiffOutput, err, "");
                   return 0;
                 });
  if (trouble.empty()) return true;
  FileFailed(path, trouble);
  return false;
}

void TDiffApplication::FileFailed(const std::string& path, const std::string& why) {
  file_failed_ = true;
  DropFileInProgress();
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
    if (file_system().OpenDirectory(kSpillDirectory, &dir) != 0) return;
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
    console().Error(file_in_progress_ + ": its diff could not be held, left out");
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
      console().Error(file_in_progress_ +
                      ": its held diff: " + SystemErrorText(err != 0 ? err : EIO));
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
  TDiffApplication app(std::move(args), argc > 0 ? argv[0] : "quillet-diff");
  app.Run();
  return app.ExitStatus();
}

}  // namespace quillet
