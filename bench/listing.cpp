// Times the search of a tree, as `-r` makes it, with no console: the list of
// files alone. Each description is loaded before its run, and the runs are
// interleaved, each round starting one description later.
//
//   quillet_listing RUNS DIR DESCRIPTION...
//
// Prints one line a run: the description, the round, the wall seconds, the
// number of files found and the CPU seconds (user and system).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "gest_project.h"
#include "language_mgt.h"
#include "platform/git_work_tree.h"

namespace {

double ListOnce(const std::string& dir, size_t* found, double* cpu_seconds) {
  using Clock = std::chrono::steady_clock;
  quillet::TStringList files;
  std::clock_t cpu_start = std::clock();
  Clock::time_point start = Clock::now();
  std::unique_ptr<quillet::GitWorkTree> git;
  std::string why_not;
  if (quillet::PROJECTDESC.CHOICE.skip_git_ignored) {
    git = quillet::OpenGitWorkTree(dir, &why_not);
    if (git == nullptr) std::fprintf(stderr, "%s: %s\n", dir.c_str(), why_not.c_str());
  }
  quillet::RunReport quiet;
  quillet::CHERCHE_DIR(dir, {quillet::DefaultFileSystem(), quiet}, quillet::LANGUAGE, files,
                       quillet::PROJECTDESC.CHOICE, git.get());
  git.reset();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  *cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  *found = files.size();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quillet_listing RUNS DIR DESCRIPTION...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::string dir = argv[2];
  const std::vector<std::string> descriptions(argv + 3, argv + argc);
  for (int round = 0; round < runs; ++round) {
    for (size_t k = 0; k < descriptions.size(); ++k) {
      const std::string& description = descriptions[(k + round) % descriptions.size()];
      std::string message;
      if (quillet::LOAD_PROJECT_DESC(description, message, quillet::DefaultFileSystem()) != 0) {
        std::fprintf(stderr, "%s: %s\n", description.c_str(), message.c_str());
        return 1;
      }
      size_t found = 0;
      double cpu_seconds = 0;
      double seconds = ListOnce(dir, &found, &cpu_seconds);
      std::printf("%s\t%d\t%.6f\t%zu\t%.6f\n", description.c_str(), round, seconds, found,
                  cpu_seconds);
    }
  }
  return 0;
}
