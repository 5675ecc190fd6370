// The work tree as libgit2 reads it.
#include <git2.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/git_work_tree.h"

namespace quillet {

namespace {

// realpath with a null buffer allocates the result, which the unique_ptr frees; on failure the
// empty string is returned and errno is left as realpath set it, which Open reports.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved == nullptr ? std::string() : std::string(resolved.get());
}

// "/a/b" becomes "/a/b/", "/a/b/" stays, and "" becomes "/".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Used only after a libgit2 call has failed, for the reason Open gives.
std::string LastError() {
  const git_error* error = git_error_last();
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

// git's own place for the user's ignore rules when core.excludesFile is not set.
std::string DefaultExcludesFile() {
  // XDG_CONFIG_HOME wins when it is set and non-empty; HOME is tried only otherwise; the empty
  // result, with neither set, makes ReadConfig add nothing.
  const char* config_home = getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && *config_home != '\0')
    return std::string(config_home) + "/git/ignore";
  const char* home = getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/git/ignore";
  return "";
}

class Libgit2WorkTree : public GitWorkTree {
 public:
  // Each object pairs its own git_libgit2_init with the git_libgit2_shutdown in the destructor, so
  // several open work trees keep libgit2 initialised until the last one is destroyed.
  Libgit2WorkTree() { git_libgit2_init(); }
  ~Libgit2WorkTree() override {
    git_repository_free(repo_);
    git_libgit2_shutdown();
  }
  Libgit2WorkTree(const Libgit2WorkTree&) = delete;
  Libgit2WorkTree& operator=(const Libgit2WorkTree&) = delete;

  bool Open(const std::string& directory, std::string* why_not) {
    std::string absolute = RealPath(directory);
    if (absolute.empty()) {
      *why_not = std::strerror(errno);
      return false;
    }
    absolute = WithSlash(absolute);
    // Flags 0 and no ceiling directories let libgit2 search upward from `absolute` through its
    // parents for the repository.
    int err = git_repository_open_ext(&repo_, absolute.c_str(), 0, nullptr);
    if (err == GIT_ENOTFOUND) {
      *why_not = "not in a git work tree";
      return false;
    }
    if (err != 0) {
      *why_not = "git: " + LastError();
      return false;
    }
    const char* workdir = git_repository_workdir(repo_);
    // The work directory is resolved like `absolute`, so the prefix test below compares two real
    // paths: top "/home/u/proj/" and absolute "/home/u/proj/src/" give in_tree_ "src/", the top
    // itself gives "".
    top_ = workdir == nullptr ? "" : WithSlash(RealPath(workdir));
    // A bare repository, or a directory inside the repository's own files.
    if (top_.empty() || absolute.compare(0, top_.size(), top_) != 0 ||
        absolute.compare(top_.size(), 5, ".git/") == 0) {
      *why_not = "not in a git work tree";
      return false;
    }
    in_tree_ = absolute.substr(top_.size());
    // The common directory holds info/exclude, shared by all the linked work trees of one
    // repository.
    rule_files_.push_back(WithSlash(git_repository_commondir(repo_)) + "info/exclude");
    ReadConfig();
    return true;
  }

  const std::string& Top() const override { return top_; }
  const std::string& DirectoryInTree() const override { return in_tree_; }
  const std::vector<std::string>& RuleFiles() const override { return rule_files_; }
  bool IgnoresCase() const override { return ignore_case_; }

  // A directory is asked with a trailing "/", so that rules written "name/" match it; a libgit2
  // error counts as not ignored.
  bool Ignores(const std::string& path, bool is_directory) override {
    int ignored = 0;
    std::string asked = is_directory ? path + "/" : path;
    if (git_ignore_path_is_ignored(&ignored, repo_, asked.c_str()) != 0) return false;
    return ignored != 0;
  }

 private:
  // Reads from a snapshot of the configuration; when it cannot be taken, only info/exclude is a
  // rule file and case matters.
  void ReadConfig() {
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repo_) != 0) return;
    git_buf path = GIT_BUF_INIT;
    if (git_config_get_path(&path, config, "core.excludesFile") == 0) {
      rule_files_.emplace_back(path.ptr, path.size);
      git_buf_dispose(&path);
    }
    // Read as well when the setting names another: more rules only mean
    // that git is asked about more names.
    std::string fallback = DefaultExcludesFile();
    if (!fallback.empty()) rule_files_.push_back(fallback);
    int fold = 0;
    // A missing or unreadable core.ignoreCase leaves ignore_case_ false.
    if (git_config_get_bool(&fold, config, "core.ignoreCase") == 0) ignore_case_ = fold != 0;
    git_config_free(config);
  }

  git_repository* repo_ = nullptr;
  std::string top_;
  std::string in_tree_;
  std::vector<std::string> rule_files_;
  bool ignore_case_ = false;
};

}  // namespace

// On failure the half-opened tree is destroyed, freeing any repository it opened and releasing its
// libgit2 initialisation.
std::unique_ptr<GitWorkTree> OpenGitWorkTree(const std::string& directory, std::string* why_not) {
  auto tree = std::make_unique<Libgit2WorkTree>();
  if (!tree->Open(directory, why_not)) return nullptr;
  return tree;
}

}  // namespace quillet
