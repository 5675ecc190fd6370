/*
 * Builds the harness that the end-to-end tests run the built binary through. TempDir makes a
 * private directory under the system temporary folder and reads and writes files there by relative
 * path. StartProcess forks, sends the child's standard output and error into pipes (or standard
 * output into a file), applies resource limits and environment entries, and then execs the
 * program. FinishQuillet drains both pipes and reaps the child into a RunResult, so each
 * StartQuillet needs one matching FinishQuillet; RunQuillet and RunProgram do both steps at once.
 * FeedFifo and StopFeeder form a similar pair for a writer child, while IsReport, BannerText and
 * HelpText give the expected output to compare against.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillet::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern string itself becomes the
  // directory's path.
  std::string pattern = (fs::temp_directory_path() / "quillet-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = Path(relative);
  // Writing "a/b/c.txt" makes "a/b" first; a parent that already exists is not an error.
  fs::create_directories(p.parent_path());
  // trunc replaces any earlier content, and an empty string leaves an empty file.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a failed write end in the same exception.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempDir::Remove(const std::string& relative) const { std::filesystem::remove(Path(relative)); }

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + relative);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool TempDir::Exists(const std::string& relative) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present.
  return fs::symlink_status(Path(relative), ec).type() != fs::file_type::not_found;
}

void TempDir::MakeDir(const std::string& relative) const { fs::create_directories(Path(relative)); }

std::vector<std::string> TempDir::List(const std::string& relative) const {
  std::vector<std::string> names;
  // Throws when the directory is missing, since no error_code is passed.
  for (const auto& entry : fs::directory_iterator(Path(relative))) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator order is unspecified, so the names are sorted to give stable comparisons.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Starts `program` with `argv0` and `args` in `cwd`: the quillet binary by its
// path, or a program looked up in PATH as the child's environment has it.
RunningQuillet StartProcess(const std::string& program, const std::string& argv0,
                            const std::vector<std::string>& args, const std::string& cwd,
                            const RunOptions& options) {
  int pipe_fds[2];
  int err_fds[2];
  // One pipe carries standard output and one carries standard error; the parent keeps both read
  // ends.
  if (pipe(pipe_fds) != 0 || pipe(err_fds) != 0) throw std::runtime_error("pipe failed");
  // Closed before the child exists, so that no write of it can come first.
  if (options.stdout_reader_gone) close(pipe_fds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    // Exit status 127 marks a child that could not start, the same code used when exec fails.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (options.stdout_path.empty()) {
      dup2(pipe_fds[1], STDOUT_FILENO);
    } else {
      // A file target replaces the pipe and is truncated, so each run starts it empty.
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
    }
    dup2(err_fds[1], STDERR_FILENO);
    // With stdout_reader_gone the read end was already closed before fork.
    if (!options.stdout_reader_gone) close(pipe_fds[0]);
    close(pipe_fds[1]);
    close(err_fds[0]);
    close(err_fds[1]);
    // Done after the dup2 calls, so the program starts with descriptor 1 closed rather than
    // pointing at the pipe.
    if (options.close_stdout) close(STDOUT_FILENO);
    struct rlimit no_core {};  // a signal that dumps core leaves no file in the tree
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit > 0) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // process; keep_sigxfsz lets the signal end it, which shows up as term_signal.
      if (!options.keep_sigxfsz) signal(SIGXFSZ, SIG_IGN);
    }
    if (options.address_space_limit > 0) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.address_space_limit);
      setrlimit(RLIMIT_AS, &limit);
    }
    // Set before the extra entries, so an LC_ALL entry in options.env overrides it.
    setenv("LC_ALL", "C", 1);
    // putenv stores the given pointer rather than a copy, so the entries must stay alive until
    // execvp, which they do in the child's copy of options.
    for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH only when program has no slash; a path such as QUILLET_BINARY is run as
    // given.
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its write ends so that its reads see end of file once every holder of those
  // ends has exited.
  close(pipe_fds[1]);
  close(err_fds[1]);
  // stdout_fd is -1 when the read end was closed early, which FinishQuillet takes as nothing to
  // read.
  return {pid, options.stdout_reader_gone ? -1 : pipe_fds[0], err_fds[0]};
}

}  // namespace

RunningQuillet StartQuillet(const std::vector<std::string>& args, const std::string& cwd,
                            const RunOptions& options) {
  return StartProcess(QUILLET_BINARY, "quillet", args, cwd, options);
}

RunResult FinishQuillet(RunningQuillet running) {
  RunResult result;
  char buf[65536];
  ssize_t got;
  if (running.stdout_fd >= 0) {
    while ((got = read(running.stdout_fd, buf, sizeof buf)) > 0) result.out.append(buf, got);
    close(running.stdout_fd);
  }
  // What goes to standard error is a line or two: it cannot fill the pipe.
  while ((got = read(running.stderr_fd, buf, sizeof buf)) > 0) result.err.append(buf, got);
  close(running.stderr_fd);
  int status = 0;
  // The child is reaped only after both pipes have reached end of file.
  waitpid(running.pid, &status, 0);
  // exit_code stays -1 and term_signal 0 unless the matching case applies; a kill by SIGKILL gives
  // exit_code -1 and term_signal 9.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

RunResult RunQuillet(const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  return FinishQuillet(StartQuillet(args, cwd, options));
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const RunOptions& options) {
  // argv[0] is the program string itself, unlike the fixed "quillet" that StartQuillet passes.
  return FinishQuillet(StartProcess(program, program, args, cwd, options));
}

std::string QuilletBinaryDir() {
  // For "/x/bin/quillet" this gives "/x/bin".
  return std::filesystem::path(QUILLET_BINARY).parent_path().string();
}

int FeedFifo(const std::string& path, const std::string& bytes) {
  pid_t pid = fork();
  if (pid == 0) {
    // Opening for writing blocks until some process opens the FIFO for reading.
    int fd = open(path.c_str(), O_WRONLY);
    if (fd >= 0) {
      ssize_t ignored = write(fd, bytes.data(), bytes.size());
      (void)ignored;
      // Closing the descriptor gives the reader its end of file.
      close(fd);
    }
    _exit(0);
  }
  // A failed fork returns -1, which StopFeeder accepts and ignores.
  return pid;
}

void StopFeeder(int pid) {
  if (pid <= 0) return;
  // SIGKILL also ends a child still waiting in open(); waitpid then reaps it so no zombie is left.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool IsReport(const std::string& text, const std::string& message) {
  const std::string head = "exception at ";
  // The length is checked first: head (13) + 8 hex digits + ":\n" (2) + message + "\n" (1), so for
  // message "bad" the text must be 27 bytes.
  if (text.size() != head.size() + 8 + 2 + message.size() + 1) return false;
  if (text.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < head.size() + 8; ++i) {
    char c = text[i];
    // Only digits and upper-case A to F pass; a lower-case hex digit fails.
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  }
  // Everything after the digits must equal ":\n" + message + "\n" exactly.
  return text.substr(head.size() + 8) == ":\n" + message + "\n";
}

std::string BannerText() {
  // The leading newline is the empty line that comes before the name line.
  return "\nquillet Version 1.5.00 - 2020/03/01\n"
         "Quillet stamps your source files with your project's header.\n";
}

std::string HelpText() {
  // Compared byte for byte, so the tabs and the trailing spaces on the first line and the verbose
  // line are part of the expected text.
  return "Usage: quillet (options) \n"
         " -h or --help displays this help\n"
         " -c or --config=<filename> config filename\n"
         " -f or --file=<filename> filename to proceed\n"
         " -r or --recursive=<directory> directory to explore\n"
         " -v or --verbose to enable others informations \n"
         "\n"
         "Languages available are :\n"
         "--------------------------\n"
         "C files (*.c;*.h)\t\t\tLanguage identifier = \"c\".\n"
         "Pascal files (*.pas;*.inc;*.lpr)\tLanguage identifier = \"pascal\".\n"
         "Basic files (*.bas)\t\t\tLanguage identifier = \"basic\".\n"
         "Batch files (*.bat)\t\t\tLanguage identifier = \"batch\".\n"
         "Shell files (*.sh)\t\t\tLanguage identifier = \"shell\".\n"
         "Arduino files (*.ino;*.cpp;*.h)\t\tLanguage identifier = \"arduino\".\n"
         "\n"
         "Flags available are :\n"
         "--------------------------\n"
         "$ADD_HEADER$\t\t\t\tcompletes the header\n"
         "$PROJECT_NAME$\t\t\t\tsets the name of the project.\n"
         "$PROJECT_BRIEF$\t\t\t\tsets the brief description of the project.\n"
         "$PROJECT_VER$\t\t\t\tsets the version of the project.\n"
         "$AUTHOR$\t\t\t\tsets the author.\n"
         "$DATE$\t\t\t\t\tsets the date.\n"
         "$MONTH$\t\t\t\t\tsets the month in 3 caracters format.\n"
         "$YEAR$\t\t\t\t\tsets the year.\n"
         "$FILE_NAME$\t\t\t\tsets the filename.\n"
         "$FILE_NAME_EXT$\t\t\t\tsets the filename with path.\n"
         "$USER_1$\t\t\t\tsets the 1st user text.\n"
         "$USER_2$\t\t\t\tsets the 2nd user text.\n"
         "$USER_3$\t\t\t\tsets the 3rd user text.\n"
         "$USER_4$\t\t\t\tsets the 4th user text.\n"
         "$LICENCE$\t\t\t\tsets the licence(% for CRLF).\n"
         "$EXTERN_FILE$\t\t\t\tadds an external file.\n"
         "\n"
         "Happy coding :-)\n";
}

}  // namespace quillet::testing
