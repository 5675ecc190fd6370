// End-to-end tests of the items that choose the files of "-r": the user's
// masks, the excludes and what git ignores, in quillet and quillet-diff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

using Paths = std::vector<std::string>;

// `items` lands just before "[Header]" and must end in its own newline; the header makes a stamped
// "$ADD_HEADER$" source read "// <its name>\n".
std::string Description(const std::string& items) {
  return "[Description]\n"
         "Project_name = Demo\n"
         "Project_brief = A demo\n"
         "Project_version = 1.2\n"
         "Author = Ada\n"
         "Language = c\n"
         "Line_ends = Keep\n" +
         items + "[Header]\n// $FILE_NAME$\n";
}

// The paths a verbose run's "Found : " lines name, in order.
Paths Found(const std::string& out) {
  Paths found;
  const std::string tag = "Found : ";
  // Each path runs to the next newline, and `at` moves to that newline so the next find starts
  // past it; a last line with no newline gives end == npos, substr takes the rest, and find from
  // npos ends the loop.
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at)) {
    size_t end = out.find('\n', at);
    found.push_back(out.substr(at + tag.size(), end - at - tag.size()));
    at = end;
  }
  return found;
}

// The lines of quillet-diff --name-only's output.
Paths Lines(const std::string& out) {
  Paths lines;
  size_t start = 0;
  // A last line without a trailing newline is dropped: "a\nb\n" gives {"a", "b"}, and "" gives
  // nothing.
  for (size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class FileChoiceE2E : public ::testing::Test {
 protected:
  void Sources(const Paths& paths) {
    // Only the marker, so a file the run chose becomes "// name\n" and one it passed over keeps
    // "$ADD_HEADER$\n".
    for (const std::string& p : paths) dir_.Write(p, "$ADD_HEADER$\n");
  }
  RunResult Search(const std::string& items, const std::string& tree, const std::string& cwd = "") {
    // d.cfg is rewritten on every search, so a later DiffNames reads the items of the last Search;
    // -v makes the run print the "Found : " lines.
    dir_.Write("d.cfg", Description(items));
    return RunQuillet({"-c", dir_.Path("d.cfg"), "-r", tree, "-v"}, cwd.empty() ? dir_.path() : cwd,
                      Options());
  }
  RunResult DiffNames(const std::string& tree, const std::string& cwd = "") {
    // No d.cfg is written here: the one from the test or the last Search is used.
    return RunProgram(QUILLET_DIFF_BINARY, {"-c", dir_.Path("d.cfg"), "-r", tree, "--name-only"},
                      cwd.empty() ? dir_.path() : cwd, Options());
  }
  // The user's own git settings stay out of the tests.
  RunOptions Options() const {
    RunOptions options;
    // With HOME and XDG_CONFIG_HOME inside the temporary directory, git's global ignore file is
    // home/.xdg/git/ignore, which GitIgnoredE2E writes.
    options.env = {"HOME=" + dir_.Path("home"), "XDG_CONFIG_HOME=" + dir_.Path("home/.xdg")};
    return options;
  }

  TempDir dir_;
};

TEST_F(FileChoiceE2E, ExtensionsReplaceTheLanguagesMasksInTheSearchLineAndTheList) {
  Sources({"src/a.cc", "src/a.cc.bak", "src/B.CC", "src/Makefile", "src/makefile", "src/old.c",
           "src/sub/b.hh", "src/sub/Makefile.in"});
  // The masks replace the language's *.c;*.h, so old.c is left; "*.cc" takes neither a.cc.bak nor
  // B.CC, and "Makefile" takes only that whole name, not makefile or Makefile.in.
  RunResult r = Search("Extensions = *.cc; *.hh ;Makefile\n", "src");
  EXPECT_EQ(r.out.substr(0, BannerText().size()), BannerText());
  EXPECT_NE(r.out.find("\nRecursive search for C files (*.cc;*.hh;Makefile) inside src in "
                       "progress ...\n"),
            std::string::npos)
      << r.out;
  // Listed in byte order: "M" sorts before "a".
  EXPECT_EQ(Found(r.out), (Paths{"src/Makefile", "src/a.cc", "src/sub/b.hh"}));
  EXPECT_EQ(dir_.Read("src/a.cc"), "// a.cc\n");
  EXPECT_EQ(dir_.Read("src/old.c"), "$ADD_HEADER$\n");
  EXPECT_EQ(dir_.Read("src/a.cc.bak"), "$ADD_HEADER$\n");
}

struct ExcludeCase {
  const char* patterns;
  Paths found;
};

TEST_F(FileChoiceE2E, ExcludedPathsAreNeitherListedNorEntered) {
  Sources({"t/main.c", "t/gen.c", "t/build/out.c", "t/src/build/deep.c", "t/src/gen.c",
           "t/src/util.c", "t/src/util.h", "t/third_party/lib/x.c", "t/docs/my notes/n.c",
           "t/src/build.c"});
  const Paths all = {"t/build/out.c",      "t/docs/my notes/n.c",  "t/gen.c",     "t/main.c",
                     "t/src/build/deep.c", "t/src/build.c",        "t/src/gen.c", "t/src/util.c",
                     "t/src/util.h",       "t/third_party/lib/x.c"};
  const std::vector<ExcludeCase> cases = {
      {"build",
       {"t/docs/my notes/n.c", "t/gen.c", "t/main.c", "t/src/build.c", "t/src/gen.c",
        "t/src/util.c", "t/src/util.h", "t/third_party/lib/x.c"}},
      // Directories only: the file src/build.c stays.
      {"build/",
       {"t/docs/my notes/n.c", "t/gen.c", "t/main.c", "t/src/build.c", "t/src/gen.c",
        "t/src/util.c", "t/src/util.h", "t/third_party/lib/x.c"}},
      // Anchored at the searched directory.
      {"/build/;/gen.c",
       {"t/docs/my notes/n.c", "t/main.c", "t/src/build/deep.c", "t/src/build.c", "t/src/gen.c",
        "t/src/util.c", "t/src/util.h", "t/third_party/lib/x.c"}},
      // At any depth.
      {"gen.c;*.h",
       {"t/build/out.c", "t/docs/my notes/n.c", "t/main.c", "t/src/build/deep.c", "t/src/build.c",
        "t/src/util.c", "t/third_party/lib/x.c"}},
      {"**/lib/*.c;src/**", {"t/build/out.c", "t/docs/my notes/n.c", "t/gen.c", "t/main.c"}},
      {"my notes/; third_party/",
       {"t/build/out.c", "t/gen.c", "t/main.c", "t/src/build/deep.c", "t/src/build.c",
        "t/src/gen.c", "t/src/util.c", "t/src/util.h"}},
      {"*.txt", all},
  };
  for (const ExcludeCase& c : cases) {
    // Each case searches the same tree again.
    RunResult r = Search(std::string("Exclude = ") + c.patterns + "\n", "t");
    EXPECT_EQ(Found(r.out), c.found) << c.patterns;
  }
}

TEST_F(FileChoiceE2E, PatternsAreMatchedBelowTheSearchedDirectoryAndFileIsNotAffected) {
  Sources({"t/src/gen.c", "t/src/x/gen.c", "t/src/main.c"});
  // Written for the -f run at the end; each Search rewrites it with the same item.
  dir_.Write("d.cfg", Description("Exclude = /gen.c\n"));
  // "/gen.c" is anchored at the directory -r names, wherever it is.
  EXPECT_EQ(Found(Search("Exclude = /gen.c\n", "t/src").out),
            (Paths{"t/src/main.c", "t/src/x/gen.c"}));
  // From inside t, "src" is the searched directory, so the anchor follows it and src/x/gen.c
  // stays.
  EXPECT_EQ(Found(Search("Exclude = /gen.c\n", "src", dir_.Path("t")).out),
            (Paths{"src/main.c", "src/x/gen.c"}));
  // The user named the file: -f stamps it.
  RunResult r = RunQuillet({"-c", dir_.Path("d.cfg"), "-f", "t/src/gen.c"}, dir_.path());
  // Exclude only steers the -r search: a file named by -f is stamped even though "/gen.c" would
  // match it.
  EXPECT_EQ(dir_.Read("t/src/gen.c"), "// gen.c\n") << r.out;
}

TEST_F(FileChoiceE2E, QuilletDiffListsTheSameFiles) {
  Sources({"t/a.cc", "t/a.c", "t/build/b.cc", "t/lib/c.hh", "t/lib/d.cc.bak"});
  dir_.Write("d.cfg", Description("Extensions=*.cc;*.hh\nExclude=build/\n"));
  RunResult diff = DiffNames("t");
  // Status 1 with the two chosen files still lacking their header.
  EXPECT_EQ(diff.exit_code, 1) << diff.err;
  EXPECT_EQ(Lines(diff.out), (Paths{"t/a.cc", "t/lib/c.hh"}));
  // Its console, with -v, on standard error.
  RunResult verbose = RunProgram(QUILLET_DIFF_BINARY, {"-c", dir_.Path("d.cfg"), "-r", "t", "-v"},
                                 dir_.path(), Options());
  EXPECT_NE(verbose.err.find("Recursive search for C files (*.cc;*.hh) inside t in progress ...\n"
                             "Found : t/a.cc\nFound : t/lib/c.hh\n"),
            std::string::npos)
      << verbose.err;
  // Must come after DiffNames: Search stamps the files, after which quillet-diff would list none.
  EXPECT_EQ(Found(Search("Extensions=*.cc;*.hh\nExclude=build/\n", "t").out), Lines(diff.out));
}

// A work tree made by hand, as git init leaves it, so that no git program is needed.
void MakeRepository(const TempDir& dir, const std::string& top) {
  // HEAD, objects and refs are what git needs to see in .git to take repo for a work tree.
  dir.Write(top + "/.git/HEAD", "ref: refs/heads/main\n");
  dir.MakeDir(top + "/.git/objects");
  dir.MakeDir(top + "/.git/refs/heads");
  dir.Write(top + "/.git/config", "[core]\n\trepositoryformatversion = 0\n\tbare = false\n");
}

class GitIgnoredE2E : public FileChoiceE2E {
 protected:
  void SetUp() override {
    MakeRepository(dir_, "repo");
    // *.gen.c is ignored but "!keep.gen.c" brings keep.gen.c back, "/out/" only ignores repo/out,
    // and the "#" line is a comment.
    dir_.Write("repo/.gitignore", "*.gen.c\n/out/\n# a comment\n!keep.gen.c\n");
    // Holds only below src, so repo/local.c stays.
    dir_.Write("repo/src/.gitignore", "local.c\n");
    dir_.Write("repo/.git/info/exclude", "secret.c\n");
    dir_.Write("home/.xdg/git/ignore", "mine.c\n");
    // repo/.git/hooks/h.c lies in git's own directory, which the search must never enter.
    Sources({"repo/main.c", "repo/a.gen.c", "repo/keep.gen.c", "repo/out/o.c", "repo/src/out/o.c",
             "repo/src/local.c", "repo/local.c", "repo/src/s.c", "repo/src/secret.c",
             "repo/lib/mine.c", "repo/.git/hooks/h.c"});
  }
};

TEST_F(GitIgnoredE2E, WhatGitIgnoresIsPassedOverAndGitsDirectoryNeverEntered) {
  // repo/src/out/o.c stays because "/out/" is anchored at repo; secret.c and mine.c go by
  // info/exclude and the global file.
  const Paths kept = {"repo/keep.gen.c", "repo/local.c", "repo/main.c", "repo/src/out/o.c",
                      "repo/src/s.c"};
  RunResult r = Search("Git_ignored = Skip\n", "repo");
  EXPECT_EQ(Found(r.out), kept);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.Read("repo/a.gen.c"), "$ADD_HEADER$\n");
  // The Search above stamped every kept file, so nothing is left to list.
  EXPECT_EQ(Lines(DiffNames("repo").out), Paths{});  // all stamped now
  // Both go back to the marker; out/o.c is still ignored, so only main.c is listed.
  Sources({"repo/main.c", "repo/out/o.c"});
  EXPECT_EQ(Lines(DiffNames("repo").out), Paths{"repo/main.c"});
  // Without the item, every file is searched, git's own directory too.
  EXPECT_EQ(Found(Search("Git_ignored = No\n", "repo").out).size(), 11u);
}

TEST_F(GitIgnoredE2E, RulesAboveTheSearchedDirectoryHold) {
  Sources({"repo/src/x.gen.c"});
  // Searching src from repo still applies repo's own .gitignore and info/exclude: x.gen.c, local.c
  // and secret.c are dropped.
  RunResult r = Search("Git_ignored = skip\n", "src", dir_.Path("repo"));
  EXPECT_EQ(Found(r.out), (Paths{"src/out/o.c", "src/s.c"}));
  // Below an ignored directory, git ignores everything.
  EXPECT_EQ(Found(Search("Git_ignored = skip\n", "repo/out").out), Paths{});
}

TEST_F(GitIgnoredE2E, OutsideAWorkTreeTheRunSaysSoOnceAndSearchesEverything) {
  Sources({"plain/a.c", "plain/b/c.c", "plain/b/d/e.c"});
  // plain lies beside repo, not in it; the note goes to standard error once, after the program's
  // name.
  RunResult r = Search("Git_ignored = Skip\n", "plain");
  EXPECT_EQ(Found(r.out), (Paths{"plain/a.c", "plain/b/c.c", "plain/b/d/e.c"}));
  EXPECT_EQ(r.err,
            "quillet: plain: not in a git work tree: every file is searched, as with "
            "Git_ignored = No\n");
  RunResult diff = DiffNames("plain");
  EXPECT_EQ(Lines(diff.out), Paths{});
  EXPECT_NE(diff.err.find("quillet-diff: plain: not in a git work tree: every file is searched, "
                          "as with Git_ignored = No\n"),
            std::string::npos)
      << diff.err;
}

}  // namespace
}  // namespace quillet::testing
