#include "quillet.h"

#include "console.h"
#include "description_review.h"
#include "file_completion.h"
#include "flags.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "platform/current.h"
#include "read_file.h"
#include "run_error.h"
#include "versionunit.h"

namespace quillet {

Tconfig CONFIG;

namespace {
const char* const kDefaultDescription = "Project_desc.cfg";
const std::vector<std::string> kLongOptions = {"help", "verbose", "config:", "file:", "recursive:"};

bool NamesExistingFile(const std::string& path) {
  return !path.empty() && CurrentFileSystem().Stat(path) == FileKind::kRegular;
}

void PrintList(const TStringList& lines) {
  for (const std::string& line : lines) WriteConsoleLine(line);
}
}  // namespace

TMyApplication::TMyApplication(std::vector<std::string> args, std::string executable_path,
                               FileSystem& file_system, Console& console, Clock& clock)
    : ConsoleApplication(std::move(args), std::move(executable_path), file_system, console, clock) {
  SetStopOnException(true);
  SetProgramName(ExeName());
  InitShortDateFormat(clock);
}

TMyApplication::~TMyApplication() { PROJECT_DESC_FREE(); }

void TMyApplication::BANNER() {
  WriteConsoleLine(ExeName() + " Version " + VERSION_STRING() + " - " + VERSION_DATE());
  WriteConsoleLine("Quillet stamps your source files with your project's header.");
}

void TMyApplication::WriteHelp() {
  TStringList LISTE;
  WriteConsoleLine("Usage: " + ExeName() + " (options) ");
  WriteConsoleLine(" -h or --help displays this help");
  WriteConsoleLine(" -c or --config=<filename> config filename");
  WriteConsoleLine(" -f or --file=<filename> filename to proceed");
  WriteConsoleLine(" -r or --recursive=<directory> directory to explore");
  WriteConsoleLine(" -v or --verbose to enable others informations ");
  WriteConsoleLine("");
  WriteConsoleLine("Languages available are :");
  WriteConsoleLine("--------------------------");
  GET_LANGUAGE_NAME(LISTE);
  PrintList(LISTE);
  WriteConsoleLine("");
  LISTE.clear();
  WriteConsoleLine("Flags available are :");
  WriteConsoleLine("--------------------------");
  GET_FLAGS_NAME(LISTE);
  PrintList(LISTE);
  WriteConsoleLine("");
  WriteConsoleLine("Happy coding :-)");
}

void TMyApplication::DoRun() {
  // Every path ends the run; an error raised below ends it through the frame.
  Terminate();
  const bool progress = ShowsProgress();
  if (progress) {
    WriteConsoleLine("");
    BANNER();
  }
  CONFIG.OPTIONS = progress ? CONSOLE_MODE : 0;
  std::string ERRORMSG = CheckOptions("hvr:c:f:", LongOptions());
  if (!ERRORMSG.empty()) {
    stopped_on_error_ = true;
    WriteConsoleLine("ERROR in options : " + ERRORMSG);
    WriteConsoleLine("");
    WriteHelp();
    return;
  }
  if (ParamCount() == 0 || HasOption('h', "help")) {
    WriteHelp();
    WriteConsoleLine("");
    return;
  }
  if (HasOption('v', "verbose")) CONFIG.OPTIONS |= VERBOSE;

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
  files_listed_ = true;
  ProcessFiles(LISTE);
  if (progress) {
    WriteConsoleLine("");
    WriteConsoleLine("Job complete !");
    WriteConsoleLine("");
  }
}

const std::vector<std::string>& TMyApplication::LongOptions() const { return kLongOptions; }

void TMyApplication::ProcessFiles(const std::vector<std::string>& files) {
  RunContext run(file_system());
  run.listed_root = listed_root_;
  if (!files.empty()) run.refresh = RefreshForRun(CONFIG.OPTIONS, CONFIG.FILENAME);
  const size_t count = files.size();
  try {
    for (size_t INDEX = 0; INDEX < count; ++INDEX) {
      COMPLETE_FILE(files[INDEX], CONFIG.OPTIONS, run);
      if (run.lf_made_crlf) NoteLineEnds(files[INDEX], false);
    }
  } catch (...) {
    if (run.files_done < count) {
      first_left_ = files[run.files_done];
      files_left_ = count - run.files_done;
    }
    throw;
  }
}

void TMyApplication::NoteLineEnds(const std::string& path, bool would) {
  if (!line_ends_by_default_ || line_ends_noted_) return;
  line_ends_noted_ = true;
  WriteErrorLine(path + ": note: its LF line ends " + (would ? "would become" : "became") +
                 " CR LF, the default; \"Line_ends = Keep\" in " + CONFIG.FILENAME +
                 " keeps each line's own line end");
}

void TMyApplication::AfterErrorReport(const RunError& error) {
  if (error.location() != kSiteConsoleWrite || error.errnum() == 0) return;
  WriteErrorLine("standard output: " + SystemErrorText(error.errnum()));
  if (!files_listed_) {
    if (HasOption('f', "file") || HasOption('r', "recursive")) {
      WriteErrorLine("no file was processed");
    }
    return;
  }
  const size_t left = files_left_;
  if (left == 0) return;  // the files were all done
  WriteErrorLine(left == 1 ? first_left_ + " was not processed"
                           : first_left_ + " and the " + std::to_string(left - 1) + " file" +
                                 (left == 2 ? "" : "s") + " after it were not processed");
}

// The line, an empty line, and the run stops.
void TMyApplication::StopOnError(const std::string& line) {
  stopped_on_error_ = true;
  WriteConsoleLine(line);
  WriteConsoleLine("");
}

bool TMyApplication::LoadDescription() {
  CONFIG.FILENAME = HasOption('c', "config") ? GetOptionValue('c', "config") : kDefaultDescription;
  if (!NamesExistingFile(CONFIG.FILENAME)) {
    StopOnError("ERROR loading Project Description, file not found!");
    // The console's line names no path: standard error tells where it looked.
    const std::string& path = CONFIG.FILENAME;
    const bool directory = !path.empty() && CurrentFileSystem().Stat(path) == FileKind::kDirectory;
    WriteErrorLine("no description file \"" + path + "\"" +
                   (!path.empty() && path[0] != '/' ? " in the working directory" : "") +
                   (directory ? " (that is a directory)" : "") + "; run " + ExeName() +
                   " in the project's top directory, or give the description's path with -c");
    return false;
  }
  ReviewDescriptionFile();
  std::string S;
  if (LOAD_PROJECT_DESC(CONFIG.FILENAME, S) != 0) {
    stopped_on_error_ = true;
    WriteConsoleLine("ERROR loading Project Description file!");
    WriteConsoleLine(S);
    WriteConsoleLine("");
    return false;
  }
  return true;
}

// Warns of what the loader takes in silence: item names and flags that are
// close to ours without being ours.
void TMyApplication::ReviewDescriptionFile() {
  std::string contents;
  if (ReadWholeFile(CurrentFileSystem(), CONFIG.FILENAME, &contents) != 0) return;
  DescriptionReview review = ReviewDescription(CONFIG.FILENAME, contents);
  for (const std::string& warning : review.warnings) WriteErrorLine(warning);
  line_ends_by_default_ = !review.line_ends_given;
}

bool TMyApplication::FillFileList(uint8_t mode, std::vector<std::string>& liste) {
  if (mode == UNIQUE_FILE) {
    std::string S = GetOptionValue('f', "file");
    if (!NamesExistingFile(S)) {
      StopOnError("ERROR with file " + S + " , file not found!");
      return false;
    }
    liste.push_back(S);
  } else if (mode == RECURSIVE) {
    std::string S = GetOptionValue('r', "recursive");
    if (S.empty() || CurrentFileSystem().Stat(S) != FileKind::kDirectory) {
      StopOnError("ERROR with directory " + S + " , directory not found!");
      return false;
    }
    listed_root_ = SearchPrefix(S);
    std::unique_ptr<GitWorkTree> git = OpenGitWorkTreeFor(S);
    CHERCHE_DIR(S, CONFIG.OPTIONS, LANGUAGE, liste, PROJECTDESC.CHOICE, git.get());
  }
  return true;
}

// The work tree of `dir` when the description asks to pass over what git
// ignores; a directory in none is searched whole, and the user told why.
std::unique_ptr<GitWorkTree> TMyApplication::OpenGitWorkTreeFor(const std::string& dir) {
  if (!PROJECTDESC.CHOICE.skip_git_ignored) return nullptr;
  std::string why_not;
  std::unique_ptr<GitWorkTree> git = OpenGitWorkTree(dir, &why_not);
  if (git == nullptr) {
    console().WriteStderr(ExeName() + ": " + dir + ": " + why_not +
                          ": every file is searched, as with Git_ignored = No\n");
  }
  return git;
}

int RunQuillet(int argc, char** argv) {
  SetUpProcess();
  std::vector<std::string> args(argv + 1, argv + argc);
  TMyApplication APPLICATION(std::move(args), argc > 0 ? argv[0] : "quillet");
  APPLICATION.Run();
  return 0;
}

}  // namespace quillet
