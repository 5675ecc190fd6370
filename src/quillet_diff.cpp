#include "quillet_diff.h"

#include <cerrno>
#include <cstring>

#include "console.h"
#include "file_completion.h"
#include "gest_project.h"
#include "read_file.h"
#include "run_error.h"
#include "text_diff.h"
#include "versionunit.h"

#include "platform/platform_wrapper.h"

namespace quillet {
namespace {

const std::vector<std::string> kDiffLongOptions = {
    "help", "verbose", "config:", "file:", "recursive:", "name-only", "version"};
constexpr size_t kOutputBuffer = size_t{64} * 1024;

// The console of quillet on standard error, so that standard output is the
// diff alone; silent while a file's text is made a second time; one date for
// the whole run, so that both passes over a file make the same text.
class DiffConsole : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  int WriteStdout(std::string_view bytes) override {
    return muted_ ? 0 : target().WriteStderr(bytes);
  }
  int WriteStderr(std::string_view bytes) override {
    return muted_ ? 0 : target().WriteStderr(bytes);
  }
  LocalDate Today() override {
    if (!today_known_) {
      today_ = target().Today();
      today_known_ = true;
    }
    return today_;
  }
  void Mute(bool muted) { muted_ = muted; }

 private:
  bool muted_ = false;
  bool today_known_ = false;
  LocalDate today_{};
};

// Silences the console for as long as it lives.
class Muted {
 public:
  explicit Muted(Platform& console) : console_(dynamic_cast<DiffConsole*>(&console)) {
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

// Makes the new text of the file read from `source` into `sink`; returns the
// line end of its first line.
LineEnd MakeNewText(SequentialFile& source, const std::string& path, NewText& sink,
                    const HeaderRefresh* refresh) {
  LineReader in(source, path, kSiteSourceRead);
  LineWriter out(sink, path);
  WriteNewText({in, out, sink, CONFIG.OPTIONS, PROJECTDESC.LINE_ENDS, refresh});
  out.Close();
  return in.FirstLineEnd();
}

}  // namespace

TDiffApplication::TDiffApplication(std::vector<std::string> args, std::string executable_path,
                                   Platform& console, Platform& output)
    : TMyApplication(std::move(args), std::move(executable_path), console), output_(output) {}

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
    try {
      TMyApplication::DoRun();
    } catch (...) {
      // The diffs of the files before the one that failed are still told,
      // and no part of its own that is still held.
      if (file_starts_at_ != std::string::npos) out_buffer_.resize(file_starts_at_);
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
  for (const std::string& path : files) {
    file_starts_at_ = out_buffer_.size();
    if (CONFIG.OPTIONS & CONSOLE_MODE) WriteConsoleLine("Processing " + FileNamePart(path));
    if (DiffFile(path)) any_change_ = true;
    file_starts_at_ = std::string::npos;
    if (output_failed_) break;
  }
}

// Compares one file: a first pass finds the lines that would change, a
// second, only where some would, writes them out.
bool TDiffApplication::DiffFile(const std::string& path) {
  Platform& platform = CurrentPlatform();
  PROJECTDESC.FILENAME = path;
  int first = -1;
  if (int err = platform.OpenRead(path, &first)) RaiseFileError(kSiteSourceOpen, err, path);
  PlatformFile first_file(platform, first);
  ChangeFinder found(platform, first);
  const HeaderRefresh* refresh = refresh_ ? &*refresh_ : nullptr;
  const LineEnd first_end = MakeNewText(found.Source(), path, found, refresh);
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
  SourceBytes again(platform, first);
  // A failed standard output is the console's failure, not the file's.
  const std::string named = PathInDiff(path);
  HunkWriter hunks(platform, first, found, "a/" + named, "b/" + named,
                   [this](std::string_view bytes) {
                     if (int err = WriteOut(bytes)) RaiseFileError(kSiteDiffOutput, err, "");
                     return 0;
                   });
  Muted muted(platform);
  MakeNewText(again, path, hunks, refresh);
  return true;
}

int TDiffApplication::WriteOut(std::string_view bytes) {
  if (output_failed_) return EIO;
  out_buffer_.append(bytes);
  if (out_buffer_.size() >= kOutputBuffer) return FlushOut();
  return 0;
}

int TDiffApplication::FlushOut() {
  if (!out_buffer_.empty()) file_starts_at_ = std::string::npos;
  if (out_buffer_.empty()) return output_failed_ ? EIO : 0;
  int err = output_.WriteStdout(out_buffer_);
  out_buffer_.clear();
  if (err != 0) {
    output_failed_ = true;
    output_.WriteStderr(ExeName() + ": standard output: " + std::strerror(err) + "\n");
  }
  return err;
}

int TDiffApplication::ExitStatus() const {
  if (usage_error_ || StoppedOnError() || ErrorReported() || output_failed_) return 2;
  return any_change_ ? 1 : 0;
}

int RunQuilletDiff(int argc, char** argv) {
  SetUpProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  Platform& real = DefaultPlatform();
  DiffConsole console(real);
  TDiffApplication app(std::move(args), argc > 0 ? argv[0] : "quillet-diff", console, real);
  app.Run();
  return app.ExitStatus();
}

}  // namespace quillet
