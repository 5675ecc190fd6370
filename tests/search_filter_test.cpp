// The search with excludes and git's rules, in process: which directories it
// lists and which names it asks git about, counted through the platform.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_choice.h"
#include "gest_project.h"
#include "language_mgt.h"
#include "platform/file_system_wrapper.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

using Paths = std::vector<std::string>;

// A directory that writes down its listing, by its path with a "/".
class CountedDirectory : public DirectoryWrapper {
 public:
  // Wraps one opened directory and records its listings into the vector owned by ListingCounter.
  CountedDirectory(std::unique_ptr<Directory> real, Paths* listed)
      : DirectoryWrapper(std::move(real)), listed_(listed) {}
  int List(std::vector<DirEntry>* entries) override {
    // Recorded before listing, so even a failed List counts; Listed compares these entries with
    // dir_.Path(relative) + "/".
    listed_->push_back(PathIn(path(), ""));
    return DirectoryWrapper::List(entries);
  }
  int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) override {
    const int err = DirectoryWrapper::OpenSubdirectory(name, sub);
    // Subdirectories opened from a counted one are wrapped too, so every level of the walk is
    // recorded; on error the result is passed back unwrapped.
    if (err == 0) *sub = std::make_unique<CountedDirectory>(std::move(*sub), listed_);
    return err;
  }

 private:
  Paths* listed_;
};

// The real file system, with the directories listed written down.
class ListingCounter : public FileSystemWrapper {
 public:
  ListingCounter() : FileSystemWrapper(DefaultFileSystem()) {}
  ListingCounter(const ListingCounter&) = delete;
  ListingCounter& operator=(const ListingCounter&) = delete;
  int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) override {
    const int err = FileSystemWrapper::OpenDirectory(path, dir);
    // Only directories opened through this file system start the chain of counting wrappers.
    if (err == 0) *dir = std::make_unique<CountedDirectory>(std::move(*dir), &listed);
    return err;
  }
  // Public so tests can check how many directories were listed, and which ones, after a search.
  Paths listed;
};

// A work tree whose verdicts come from a table, each question written down.
class TableWorkTree : public GitWorkTree {
 public:
  TableWorkTree(std::string top, std::string in_tree, std::map<std::string, bool> ignored)
      : top_(std::move(top)), in_tree_(std::move(in_tree)), ignored_(std::move(ignored)) {}
  const std::string& Top() const override { return top_; }
  const std::string& DirectoryInTree() const override { return in_tree_; }
  const std::vector<std::string>& RuleFiles() const override { return rule_files_; }
  bool IgnoresCase() const override { return false; }
  bool Ignores(const std::string& path, bool is_directory) override {
    // Each question is recorded before the table is consulted, with directories getting a trailing
    // "/", as in "gen/".
    asked.push_back(path + (is_directory ? "/" : ""));
    auto it = ignored_.find(path);
    // A name missing from the table counts as not ignored.
    return it != ignored_.end() && it->second;
  }
  Paths asked;
  // Public so a test can set the rule files after construction; it starts empty.
  std::vector<std::string> rule_files_;

 private:
  std::string top_;
  std::string in_tree_;
  std::map<std::string, bool> ignored_;
};

// Sets an environment variable for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // The old value is saved first, so the destructor can tell a variable that was unset from one
    // that was empty.
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a pointer, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class SearchFilterTest : public ::testing::Test {
 protected:
  Paths Search(const std::string& tree, const FileChoice& choice, GitWorkTree* git = nullptr) {
    Paths found;
    RunReport quiet;
    // counter_ is passed in so every directory opened during the search is recorded.
    CHERCHE_DIR(dir_.Path(tree), {counter_, quiet}, 1, found, choice, git);
    // Strips the temporary directory and its "/", so "<tmp>/t/a.c" becomes "t/a.c".
    for (std::string& path : found) path.erase(0, dir_.path().size() + 1);
    return found;
  }
  bool Listed(const std::string& relative) const {
    return std::find(counter_.listed.begin(), counter_.listed.end(), dir_.Path(relative) + "/") !=
           counter_.listed.end();
  }

  TempDir dir_;
  ListingCounter counter_;
};

TEST_F(SearchFilterTest, AnExcludedDirectoryIsNeverListed) {
  for (const char* path :
       {"t/a.c", "t/build/b.c", "t/build/deep/c.c", "t/src/third_party/d.c", "t/src/e.c"}) {
    dir_.Write(path, "");
  }
  FileChoice choice;
  // Two patterns separated by ';', both naming directories below the searched tree.
  ASSERT_TRUE(ReadExclude("build/;src/third_party", &choice));
  EXPECT_EQ(Search("t", choice), (Paths{"t/a.c", "t/src/e.c"}));
  // Only t and t/src are listed: the excluded directories are skipped without being opened, so
  // t/build/deep never comes up either.
  EXPECT_EQ(counter_.listed.size(), 2u);
  EXPECT_TRUE(Listed("t") && Listed("t/src"));
  EXPECT_FALSE(Listed("t/build") || Listed("t/build/deep") || Listed("t/src/third_party"));
}

TEST_F(SearchFilterTest, GitIsAskedOnlyAboutNamesSomeRuleCouldMatch) {
  for (const char* path : {"t/a.c", "t/b.c", "t/gen/g.c", "t/sub/gen.c", "t/sub/keep.c",
                           "t/sub/x/y.c", "t/.git/hooks/h.c"}) {
    dir_.Write(path, "");
  }
  // The second line is a comment, so "gen" is the only rule in this file.
  dir_.Write("t/.gitignore", "gen\n# gen.c is a comment here\n");
  // The leading "/" anchors x to t/sub, and "!keep.c" is a negation whose name still needs git's
  // verdict.
  dir_.Write("t/sub/.gitignore", "/x/\n!keep.c\n");
  dir_.Write("rules", "b.c\n");
  // The top of the work tree is t/; the table ignores gen, sub/x and b.c and keeps every other
  // name.
  TableWorkTree git(dir_.Path("t/"), "", {{"gen", true}, {"sub/x", true}, {"b.c", true}});
  // A rule file that does not exist is tolerated, while "rules" adds b.c as a name worth asking
  // about.
  git.rule_files_ = {dir_.Path("rules"), dir_.Path("absent")};
  FileChoice choice;
  choice.skip_git_ignored = true;
  EXPECT_EQ(Search("t", choice, &git), (Paths{"t/a.c", "t/sub/gen.c", "t/sub/keep.c"}));
  // a.c, sub/gen.c and sub/x/y.c are never asked about: no rule could match the first two, and the
  // third lies inside a directory already ignored.
  EXPECT_EQ(git.asked, (Paths{"b.c", "gen/", "sub/keep.c", "sub/x/"}));
  EXPECT_FALSE(Listed("t/gen") || Listed("t/sub/x") || Listed("t/.git"));
}

TEST_F(SearchFilterTest, PathsAskedAboutStartAtTheTopOfTheWorkTree) {
  dir_.Write("t/lib/a.c", "");
  dir_.Write("t/lib/b.c", "");
  dir_.Write("t/.gitignore", "a.c\n");
  // The search starts in lib/, one level below the top, so names are asked about as "lib/a.c", not
  // "a.c".
  TableWorkTree git(dir_.Path("t/"), "lib/", {{"lib/a.c", true}});
  FileChoice choice;
  choice.skip_git_ignored = true;
  EXPECT_EQ(Search("t/lib", choice, &git), Paths{"t/lib/b.c"});
  // The searched directory itself first, then the one name a rule could match.
  EXPECT_EQ(git.asked, (Paths{"lib/", "lib/a.c"}));
}

TEST_F(SearchFilterTest, RulesGitCouldNotBeReadForMakeGitDecideEveryName) {
  dir_.Write("t/a.c", "");
  dir_.Write("t/b.c", "");
  // The filter cannot read a bracket class like this, so it can rule no name out and git is asked
  // about every file.
  dir_.Write("t/.gitignore", "[[:digit:]].c\n");
  // An empty table, so git keeps both names.
  TableWorkTree git(dir_.Path("t/"), "", {});
  FileChoice choice;
  choice.skip_git_ignored = true;
  EXPECT_EQ(Search("t", choice, &git), (Paths{"t/a.c", "t/b.c"}));
  EXPECT_EQ(git.asked, (Paths{"a.c", "b.c"}));
}

TEST_F(SearchFilterTest, RulesFileIsReadThroughALinkAndNeverFromAFifo) {
  dir_.Write("t/a.c", "");
  dir_.Write("t/b.c", "");
  dir_.Write("t/sub/c.c", "");
  dir_.Write("rules", "a.c\n");
  // .gitignore is a link to "rules", so its a.c rule is read through the link.
  ASSERT_EQ(symlink(dir_.Path("rules").c_str(), dir_.Path("t/.gitignore").c_str()), 0);
  // A FIFO nobody writes to: opening it to read would wait for ever.
  ASSERT_EQ(mkfifo(dir_.Path("t/sub/.gitignore").c_str(), 0600), 0);
  // Only a.c is asked about: the FIFO's rules are not read, so sub/c.c matches no rule, and the
  // test would hang if they were read.
  TableWorkTree git(dir_.Path("t/"), "", {{"a.c", true}});
  FileChoice choice;
  choice.skip_git_ignored = true;
  EXPECT_EQ(Search("t", choice, &git), (Paths{"t/b.c", "t/sub/c.c"}));
  EXPECT_EQ(git.asked, Paths{"a.c"});
}

// The same with git's own reading, through libgit2, of a work tree made by hand.
TEST_F(SearchFilterTest, ADirectoryGitIgnoresIsNeverListed) {
  // HEAD, objects and refs made by hand are enough for libgit2 to open t as a repository.
  dir_.Write("t/.git/HEAD", "ref: refs/heads/main\n");
  dir_.MakeDir("t/.git/objects");
  dir_.MakeDir("t/.git/refs/heads");
  dir_.Write("t/.git/info/exclude", "cache/\n");
  dir_.Write("t/.gitignore", "/out/\n");
  dir_.Write("t/lib/.gitignore", "gen/\n");
  for (const char* path : {"t/a.c", "t/out/b.c", "t/out/deep/c.c", "t/lib/d.c", "t/lib/gen/e.c",
                           "t/lib/cache/f.c", "t/lib/out/g.c"}) {
    dir_.Write(path, "");
  }
  // The user's own git settings stay out of it.
  ScopedEnv home("HOME", dir_.Path("home"));
  ScopedEnv config_home("XDG_CONFIG_HOME", dir_.Path("home/.config"));
  std::string why_not;
  std::unique_ptr<GitWorkTree> git = OpenGitWorkTree(dir_.Path("t"), &why_not);
  // why_not carries the reason OpenGitWorkTree gives when it returns null.
  ASSERT_NE(git, nullptr) << why_not;
  FileChoice choice;
  choice.skip_git_ignored = true;
  // t/lib/out/g.c is kept because the anchored /out/ applies only at the top.
  EXPECT_EQ(Search("t", choice, git.get()), (Paths{"t/a.c", "t/lib/d.c", "t/lib/out/g.c"}));
  // Three listings (t, t/lib and t/lib/out): t/out, t/lib/gen, t/lib/cache and .git are never
  // opened.
  EXPECT_EQ(counter_.listed.size(), 3u);
  EXPECT_TRUE(Listed("t") && Listed("t/lib") && Listed("t/lib/out"));
}

}  // namespace
}  // namespace quillet::testing
