// The driver: options, description, file list, and the loop over the files.
#include "quillet.h"

#include "console.h"
#include "console_report.h"
#include "description_review.h"
#include "file_completion.h"
#include "flags.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "read_file.h"
#include "run_error.h"
#include "versionunit.h"

namespace quillet {

// Shared run state: LoadDescription sets FILENAME, and DoRun sets OPTIONS before MakeReport turns
// it into the report. ProcessFiles and NoteLineEnds read both fields later in the run.
Tconfig CONFIG;

namespace {
const char* const kDefaultDescription = "Project_desc.cfg";
// Each name ending in ':' takes a value, matching the "r:c:f:" part of the short-option string
// that DoRun passes to CheckOptions.
const std::vector<std::string> kLongOptions = {"help", "verbose", "config:", "file:", "recursive:"};

// An empty path is refused before Stat is called. A directory or a missing path both give false,
// since only a regular file counts.
bool NamesExistingFile(FileSystem& files, const std::string& path) {
  return !path.empty() && files.Stat(path) == FileKind::kRegular;
}

void PrintList(const ConsoleLines& console, const TStringList& lines) {
  for (const std::string& line : lines) console.Line(line);
}
}  // namespace

TMyApplication::TMyApplication(std::vector<std::string> args, std::string executable_path,
                               FileSystem& file_system, Console& streams, Clock& clock,
                               ConsoleLines::Stream lines)
    : ConsoleApplication(std::move(args), std::move(executable_path), file_system, streams, clock,
                         lines) {
  SetStopOnException(true);
}

TMyApplication::~TMyApplication() { PROJECT_DESC_FREE(); }

void TMyApplication::BANNER() {
  console().Line(ExeName() + " Version " + VERSION_STRING() + " - " + VERSION_DATE());
  console().Line("Quillet stamps your source files with your project's header.");
}

void TMyApplication::WriteHelp() {
  TStringList LISTE;
  console().Line("Usage: " + ExeName() + " (options) ");
  console().Line(" -h or --help displays this help");
  console().Line(" -c or --config=<filename> config filename");
  console().Line(" -f or --file=<filename> filename to proceed");
  console().Line(" -r or --recursive=<directory> directory to explore");
  console().Line(" -v or --verbose to enable others informations ");
  console().Line("");
  console().Line("Languages available are :");
  console().Line("--------------------------");
  GET_LANGUAGE_NAME(LISTE);
  PrintList(console(), LISTE);
  console().Line("");
  // The list is emptied so that the flag names are read into an empty list rather than after the
  // language names.
  LISTE.clear();
  console().Line("Flags available are :");
  console().Line("--------------------------");
  GET_FLAGS_NAME(LISTE);
  PrintList(console(), LISTE);
  console().Line("");
  console().Line("Happy coding :-)");
}

void TMyApplication::DoRun() {
  // Every path ends the run; an error raised below ends it through the frame.
  Terminate();
  const bool progress = ShowsProgress();
  if (progress) {
    console().Line("");
    BANNER();
  }
  // CONSOLE_MODE is kept only when progress is shown; VERBOSE is added further down. Both must be
  // known before MakeReport, which reads OPTIONS once.
  CONFIG.OPTIONS = progress ? CONSOLE_MODE : 0;
  std::string ERRORMSG = CheckOptions("hvr:c:f:", LongOptions());
  if (!ERRORMSG.empty()) {
    stopped_on_error_ = true;
    console().Line("ERROR in options : " + ERRORMSG);
    console().Line("");
    WriteHelp();
    return;
  }
  // With no arguments, or with -h, only the help is printed. stopped_on_error_ stays false, so
  // this is not an error stop.
  if (ParamCount() == 0 || HasOption('h', "help")) {
    WriteHelp();
    console().Line("");
    return;
  }
  if (HasOption('v', "verbose")) CONFIG.OPTIONS |= VERBOSE;
  // The report has to exist before FillFileList, because the recursive search passes report() on
  // and report() dereferences report_ unchecked.
  report_ = MakeReport();

  // When neither -f nor -r is given, MODE stays 0. For example, "quillet -c x.cfg" loads the
  // description, lists no file, processes none and still prints "Job complete !".
  uint8_t MODE = 0;
  if (HasOption('f', "file")) MODE = UNIQUE_FILE;
  if (HasOption('r', "recursive")) {
    if (MODE == UNIQUE_FILE) {
      StopOnError("ERROR in options : \"f\" and \"r\" can't be used together ");
      return;
    }
    MODE = RECURSIVE;
  }
  if (!LoadDescription()) return;

  std::vector<std::string> LISTE;
  if (!FillFileList(MODE, LISTE)) return;
  // From here on AfterErrorReport can name the files that were left. Before this point it can only
  // say that no file was processed.
  files_listed_ = true;
  if (std::optional<RunError> failed = ProcessFiles(LISTE)) {
    ReportError(*failed);
    return;
  }
  if (progress) {
    console().Line("");
    console().Line("Job complete !");
    console().Line("");
  }
}

const std::vector<std::string>& TMyApplication::LongOptions() const { return kLongOptions; }

std::unique_ptr<RunReport> TMyApplication::MakeReport() {
  return std::make_unique<ConsoleReport>(console(), CONFIG.OPTIONS);
}

RunSettings TMyApplication::SettingsForRun() {
  return {file_system(), report(), PROJECTDESC, DatesOfToday(clock())};
}

std::optional<RunError> TMyApplication::ProcessFiles(const std::vector<std::string>& files) {
  const RunSettings settings = SettingsForRun();
  RunContext run(settings);
  run.listed_root = listed_root_;
  // The refresh is built only when there is at least one file, so an empty list never computes it.
  if (!files.empty()) run.refresh = RefreshForRun(settings, CONFIG.FILENAME);
  const size_t count = files.size();
  for (size_t INDEX = 0; INDEX < count; ++INDEX) {
    if (std::optional<RunError> failed = COMPLETE_FILE(files[INDEX], run)) {
      // run.files_done counts the files finished before the failure. For example, with 5 files
      // failing on the third, files_done is 2, so first_left_ is files[2] and files_left_ is 3.
      if (run.files_done < count) {
        first_left_ = files[run.files_done];
        files_left_ = count - run.files_done;
      }
      return failed;
    }
    // The past-tense note ("became") is written for a file whose LF line ends were made CR LF.
    // NoteLineEnds lets it through only once per run.
    if (run.lf_made_crlf) NoteLineEnds(files[INDEX], false);
  }
  return std::nullopt;
}

void TMyApplication::NoteLineEnds(const std::string& path, bool would) {
  // The note appears only when the description has no "Line_ends" item, and only for the first
  // file that triggers it.
  if (!line_ends_by_default_ || line_ends_noted_) return;
  line_ends_noted_ = true;
  console().Error(path + ": note: its LF line ends " + (would ? "would become" : "became") +
                  " CR LF, the default; \"Line_ends = Keep\" in " + CONFIG.FILENAME +
                  " keeps each line's own line end");
}

void TMyApplication::AfterErrorReport(const RunError& error) {
  // Only a failed write to the console with a system error number is explained here; every other
  // error ends the run without these lines.
  if (error.location() != kSiteConsoleWrite || error.errnum() == 0) return;
  console().Error("standard output: " + SystemErrorText(error.errnum()));
  if (!files_listed_) {
    if (HasOption('f', "file") || HasOption('r', "recursive")) {
      console().Error("no file was processed");
    }
    return;
  }
  const size_t left = files_left_;
  if (left == 0) return;  // the files were all done
  // For example, left = 3 gives "x and the 2 files after it were not processed", and left = 2
  // gives "x and the 1 file after it".
  console().Error(left == 1 ? first_left_ + " was not processed"
                            : first_left_ + " and the " + std::to_string(left - 1) + " file" +
                                  (left == 2 ? "" : "s") + " after it were not processed");
}

// The line, an empty line, and the run stops.
void TMyApplication::StopOnError(const std::string& line) {
  stopped_on_error_ = true;
  console().Line(line);
  console().Line("");
}

bool TMyApplication::LoadDescription() {
  // Without -c, the description is looked for as "Project_desc.cfg", relative to the working
  // directory.
  CONFIG.FILENAME = HasOption('c', "config") ? GetOptionValue('c', "config") : kDefaultDescription;
  if (!NamesExistingFile(file_system(), CONFIG.FILENAME)) {
    StopOnError("ERROR loading Project Description, file not found!");
    // The console's line names no path: standard error tells where it looked.
    const std::string& path = CONFIG.FILENAME;
    // The path is checked again so the message can say it names a directory. A path not starting
    // with '/' is described as being in the working directory.
    const bool directory = !path.empty() && file_system().Stat(path) == FileKind::kDirectory;
    console().Error("no description file \"" + path + "\"" +
                    (!path.empty() && path[0] != '/' ? " in the working directory" : "") +
                    (directory ? " (that is a directory)" : "") + "; run " + ExeName() +
                    " in the project's top directory, or give the description's path with -c");
    return false;
  }
  // The review runs before the load, so its warnings come first. It also decides whether line ends
  // are left to the default.
  ReviewDescriptionFile();
  std::string S;
  // The loader fills `unreadable` only for kDescriptionUnreadable. Any other nonzero code means S
  // holds the loader's own message, which is printed as it is.
  RunError unreadable(kSiteDescOpen, "");
  const int32_t code = LOAD_PROJECT_DESC(CONFIG.FILENAME, S, file_system(), &unreadable);
  if (code == kDescriptionUnreadable) {
    ReportError(unreadable);
    return false;
  }
  if (code != 0) {
    stopped_on_error_ = true;
    console().Line("ERROR loading Project Description file!");
    console().Line(S);
    console().Line("");
    return false;
  }
  return true;
}

// Warns of what the loader takes in silence: item names and flags that are
// close to ours without being ours.
void TMyApplication::ReviewDescriptionFile() {
  std::string contents;
  // An unreadable file gives no warnings and leaves line_ends_by_default_ false, so no line-end
  // note follows. The load that comes next reports the failure.
  if (ReadWholeFile(file_system(), CONFIG.FILENAME, &contents) != 0) return;
  DescriptionReview review = ReviewDescription(CONFIG.FILENAME, contents);
  for (const std::string& warning : review.warnings) console().Error(warning);
  line_ends_by_default_ = !review.line_ends_given;
}

bool TMyApplication::FillFileList(uint8_t mode, std::vector<std::string>& liste) {
  if (mode == UNIQUE_FILE) {
    std::string S = GetOptionValue('f', "file");
    if (!NamesExistingFile(file_system(), S)) {
      StopOnError("ERROR with file " + S + " , file not found!");
      return false;
    }
    liste.push_back(S);
  } else if (mode == RECURSIVE) {
    std::string S = GetOptionValue('r', "recursive");
    // An empty value and a path that is not a directory are both refused with the same message.
    if (S.empty() || file_system().Stat(S) != FileKind::kDirectory) {
      StopOnError("ERROR with directory " + S + " , directory not found!");
      return false;
    }
    // listed_root_ is set only for a search; with -f it stays "". ProcessFiles hands it to each
    // file's RunContext.
    listed_root_ = SearchPrefix(S);
    std::unique_ptr<GitWorkTree> git = OpenGitWorkTreeFor(S);
    // A null git tree means every file in the directory is searched.
    CHERCHE_DIR(S, {file_system(), report()}, LANGUAGE, liste, PROJECTDESC.CHOICE, git.get());
  }
  return true;
}

// The work tree of `dir` when the description asks to pass over what git
// ignores; a directory in none is searched whole, and the user told why.
std::unique_ptr<GitWorkTree> TMyApplication::OpenGitWorkTreeFor(const std::string& dir) {
  // Without the skip_git_ignored choice, the result is null and nothing is printed.
  if (!PROJECTDESC.CHOICE.skip_git_ignored) return nullptr;
  std::string why_not;
  std::unique_ptr<GitWorkTree> git = OpenGitWorkTree(dir, &why_not);
  if (git == nullptr) {
    console().Error(dir + ": " + why_not + ": every file is searched, as with Git_ignored = No");
  }
  return git;
}

int RunQuillet(int argc, char** argv) {
  SetUpProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  // The arguments skip the program's own name. "quillet" stands in for the executable path only
  // when argc is 0.
  TMyApplication APPLICATION(std::move(args), argc > 0 ? argv[0] : "quillet");
  APPLICATION.Run();
  return 0;
}

}  // namespace quillet
