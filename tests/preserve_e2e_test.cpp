// What a stamped file keeps, with the built binary: a file that would not
// change is not touched at all, and a replaced file keeps its ACL and its
// extended attributes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {
namespace {

std::string Description(const std::string& line_ends) {
  std::string text =
      "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=1\nAuthor=Ann\n"
      "Language=c\n";
  if (!line_ends.empty()) text += "Line_ends=" + line_ends + "\n";
  return text + "[Header]\n/* $PROJECT_NAME$ by $AUTHOR$ */\n";
}

// EXPECT rather than ASSERT, so a failed stat records a failure, keeps the loop going and returns
// the zero-filled struct.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// The whole standard output of a successful single-file run: banner, a Processing line with the
// base name only, then the completion line.
std::string Completed(const std::string& name) {
  return BannerText() + "Processing " + name + "\n\nJob complete !\n\n";
}

// Five checks together prove that nothing was written. The inode is kept, so the file was not
// replaced. The mtime and ctime are kept, so neither the data nor the metadata was touched. The
// link count stays 2, so the hard link still shares the inode. The text is the same, and no
// temporary file is left beside it.
TEST(UnchangedFiles, AreNeitherWrittenNorReplaced) {
  struct Case {
    const char* name;
    std::string line_ends;
    std::string text;  // what the file holds, and still holds afterwards
  };
  const std::vector<Case> cases = {
      {"stamped before, CR LF", "", "/* Demo by Ann */\r\nint x;\r\n"},
      {"no marker, no flag, LF kept", "Keep", "int x;\nint y;\n"},
      {"no line end at the end, kept", "keep", "int x;\r\nint y;"},
      {"stamped before, LF", "LF", "/* Demo by Ann */\nint x;\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Project_desc.cfg", Description(c.line_ends));
    dir.Write("a.c", c.text);
    // The second name makes a replacement visible: renaming a new file over a.c would leave "hard"
    // on the old inode and drop the count to 1.
    ASSERT_EQ(link(dir.Path("a.c").c_str(), dir.Path("hard").c_str()), 0);
    // A time long past, so that any write would show.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    // Setting the times itself moves ctime to now, so `before` has to be taken after this call for
    // the ctime comparison to mean anything.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.Path("a.c").c_str(), times, 0), 0);
    struct stat before = StatOf(dir.Path("a.c"));

    // Run in dir, so that Project_desc.cfg is found in the working directory.
    RunResult r = RunQuillet({"-f", "a.c"}, dir.path());

    EXPECT_EQ(r.out, Completed("a.c"));
    struct stat after = StatOf(dir.Path("a.c"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(dir.Read("a.c"), c.text);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Project_desc.cfg", "a.c", "hard"}));
  }
}

// The second run over a tree the first one stamped changes nothing.
TEST(UnchangedFiles, SecondRunOverAStampedTreeOnlyReads) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description("Keep"));
  dir.Write("src/a.c", "// $ADD_HEADER$\nint a;\n");
  dir.Write("src/b.c", "int b; // $AUTHOR$\n");
  dir.Write("src/c.h", "int c;\n");
  // The first run stamps a.c through its $ADD_HEADER$ marker and b.c through its $AUTHOR$ flag,
  // and leaves c.h, which has neither, as it is.
  RunResult first = RunQuillet({"-r", "src"}, dir.path());
  ASSERT_NE(first.out.find("Job complete !"), std::string::npos);
  EXPECT_EQ(dir.Read("src/a.c"), "/* Demo by Ann */\nint a;\n");
  EXPECT_EQ(dir.Read("src/b.c"), "int b; // Ann\n");
  // Filled in the same order as the loop below, which indexes it with i.
  std::vector<struct stat> before;
  for (const char* name : {"src/a.c", "src/b.c", "src/c.h"})
    before.push_back(StatOf(dir.Path(name)));

  RunResult second = RunQuillet({"-r", "src"}, dir.path());

  EXPECT_NE(second.out.find("Job complete !"), std::string::npos);
  size_t i = 0;
  for (const char* name : {"src/a.c", "src/b.c", "src/c.h"}) {
    struct stat after = StatOf(dir.Path(name));
    EXPECT_EQ(after.st_ino, before[i].st_ino) << name;
    // Nanoseconds are compared because the files were just written: a rewrite within the same
    // second would keep tv_sec.
    EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << name;
    ++i;
  }
  EXPECT_EQ(dir.List("src"), (std::vector<std::string>{"a.c", "b.c", "c.h"}));
}

// The output of a command run through the shell; empty when it failed.
std::string Output(const std::string& command) {
  // Standard error is sent to /dev/null so only the command's output is read, in 4096-byte chunks
  // until EOF. A non-zero exit status from pclose discards any partial text and returns "".
  std::string text;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, got);
  return pclose(pipe) == 0 ? text : "";
}

const char kNoAcl[] =
    "setfacl (Debian's acl) is missing, or the temporary folder's file system has no POSIX ACLs";

// True only when setfacl exits 0. Its standard error is discarded, so a missing tool and a file
// system without ACLs look the same, hence the single skip message kNoAcl.
bool SetAcl(const std::string& options, const std::string& path) {
  return std::system(("setfacl " + options + " " + path + " 2>/dev/null").c_str()) == 0;
}

TEST(ReplacedFiles, KeepTheirAclAndExtendedAttributes) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description(""));
  dir.Write("a.c", "// $ADD_HEADER$\nint x;\n");
  std::string file = dir.Path("a.c");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // setfacl recomputes the mask from the named entries and shows it in the group bits, so `before`
  // is taken after this and st_mode compares whatever the ACL left.
  if (!SetAcl("-m u:1000:rw,g:1001:r", file)) GTEST_SKIP() << kNoAcl;
  // Size 4 stores exactly the four bytes of "kept" with no terminator; flags 0 create or replace.
  if (setxattr(file.c_str(), "user.origin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
  }
  // -c drops the comment header and -n prints ids as numbers, so the two texts compare as bare
  // entries.
  const std::string acl = Output("getfacl -cn " + file);
  ASSERT_NE(acl.find("user:1000:rw-"), std::string::npos) << acl;
  struct stat before = StatOf(file);

  RunResult r = RunQuillet({"-f", "a.c"}, dir.path());

  EXPECT_EQ(r.out, Completed("a.c"));
  EXPECT_EQ(dir.Read("a.c"), "/* Demo by Ann */\r\nint x;\r\n");
  struct stat after = StatOf(file);
  // A new inode means the run wrote a new file and renamed it over a.c, so the ACL and the
  // attribute were carried across to it.
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Output("getfacl -cn " + file), acl);
  char value[16];
  // getxattr returns -1 on failure, and that is mapped to an empty string, so the comparison fails
  // rather than building a string with a negative size.
  ssize_t size = getxattr(file.c_str(), "user.origin", value, sizeof value);
  EXPECT_EQ(std::string(value, size > 0 ? static_cast<size_t>(size) : 0), "kept");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Project_desc.cfg", "a.c"}));
}

// A directory's set-group-id bit does not hand a replaced file to its group.
TEST(ReplacedFiles, KeepTheirGroupInASetGroupIdDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a directory another group needs root";
  TempDir dir;
  dir.Write("Project_desc.cfg", Description(""));
  dir.Write("src/a.c", "// $ADD_HEADER$\n");
  // The directory gets group 1001 with its set-group-id bit (02775), while the file gets owner and
  // group 0. A replacement created in src would take group 1001 unless the run restores the file's
  // own group.
  ASSERT_EQ(chown(dir.Path("src").c_str(), 0, 1001), 0);
  ASSERT_EQ(chmod(dir.Path("src").c_str(), 02775), 0);
  ASSERT_EQ(chown(dir.Path("src/a.c").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(dir.Path("src/a.c").c_str(), 0660), 0);

  RunResult r = RunQuillet({"-f", "src/a.c"}, dir.path());

  EXPECT_EQ(r.out, Completed("a.c"));
  EXPECT_EQ(dir.Read("src/a.c"), "/* Demo by Ann */\r\n");
  struct stat after = StatOf(dir.Path("src/a.c"));
  EXPECT_EQ(after.st_gid, 0u);
  // The 07777 mask keeps the set-id and sticky bits, so a set-group-id bit picked up from the
  // directory would also fail this check.
  EXPECT_EQ(after.st_mode & 07777, 0660u);
}

// A directory's default ACL does not reach a replaced file that had none.
// A default ACL of only the three basic entries gives a new file no access
// ACL, and its bits in place of the creation mask: a source with more keeps
// them all the same.
TEST(ReplacedFiles, DirectoryDefaultAclDoesNotNarrowAFile) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description(""));
  dir.Write("src/a.c", "// $ADD_HEADER$\n");
  std::string file = dir.Path("src/a.c");
  // -d sets only the directory's default ACL. It applies to files created in src from now on,
  // which a replacement would be, and not to a.c, which already exists.
  if (!SetAcl("-d -m u::rw,g::-,o::-", dir.Path("src"))) GTEST_SKIP() << kNoAcl;
  // Set after the default ACL, so the expected 0644 does not depend on the umask at write time.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);

  RunResult r = RunQuillet({"-f", "src/a.c"}, dir.path());

  EXPECT_EQ(r.out, Completed("a.c"));
  EXPECT_EQ(dir.Read("src/a.c"), "/* Demo by Ann */\r\n");
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0644u);
}

TEST(ReplacedFiles, DirectoryDefaultAclDoesNotWidenAFileWithoutOne) {
  TempDir dir;
  dir.Write("Project_desc.cfg", Description(""));
  dir.Write("src/a.c", "// $ADD_HEADER$\n");
  std::string file = dir.Path("src/a.c");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // A named user and full group and other rights: a new file here would get an access ACL and
  // wider bits than 0600.
  if (!SetAcl("-d -m u:1000:rwx,g::rwx,o::rwx", dir.Path("src"))) GTEST_SKIP() << kNoAcl;
  // Read after the directory's default is set: the file's own ACL is still just the three base
  // entries of 0600.
  const std::string acl = Output("getfacl -cn " + file);

  RunResult r = RunQuillet({"-f", "src/a.c"}, dir.path());

  EXPECT_EQ(r.out, Completed("a.c"));
  EXPECT_EQ(dir.Read("src/a.c"), "/* Demo by Ann */\r\n");
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
  EXPECT_EQ(Output("getfacl -cn " + file), acl);
}

}  // namespace
}  // namespace quillet::testing

namespace quillet::testing {
namespace {

// Both streams are discarded; true only on exit status 0.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Files the system refuses to replace, in the middle of a run: each is named
// as read-only and left as it is, and the run stamps the others.
class RefusedBySystem : public ::testing::Test {
 protected:
  // Runs even after a skip or a failure, and before dir_ is destroyed. Without it, the immutable
  // and append-only flags and the mount would stop the temporary tree from being removed. Errors
  // are ignored because after an early skip there is nothing to undo.
  void TearDown() override {
    Shell("chattr -i -a " + dir_.Path("src/a.c") + " " + dir_.Path("src/b.c"));
    Shell("umount " + dir_.Path("src/m"));
  }
  TempDir dir_;
};

TEST_F(RefusedBySystem, ImmutableAppendOnlyAndReadOnlyMountAreLeftAndTheRunGoesOn) {
  dir_.Write("Project_desc.cfg", Description(""));
  for (const char* name : {"src/a.c", "src/b.c", "src/c.c", "src/m/d.c", "src/z.c"}) {
    dir_.Write(name, "// $ADD_HEADER$\n");
  }
  if (!Shell("chattr +i " + dir_.Path("src/a.c")) || !Shell("chattr +a " + dir_.Path("src/b.c"))) {
    GTEST_SKIP() << "chattr is not allowed here (needs root and a file system with attributes)";
  }
  std::string m = dir_.Path("src/m");
  // Mounting src/m onto itself and then remounting that bind read-only makes only that subtree
  // read-only, so d.c fails to be replaced while its siblings do not.
  if (!Shell("mount --bind " + m + " " + m) || !Shell("mount -o remount,bind,ro " + m)) {
    GTEST_SKIP() << "bind mounts are not allowed here (needs root)";
  }
  RunResult r = RunQuillet({"-r", "src"}, dir_.path());
  // Names the path as given relative to the working directory, while the Processing lines show
  // only the base name.
  auto read_only = [](const std::string& path) {
    return "-------> File " + path + " is read-only, left unchanged !\n";
  };
  // Each refused file gets its read-only line right after its Processing line, and the run still
  // reaches c.c, d.c, z.c and the completion line.
  EXPECT_EQ(r.out, BannerText() +
                       "Recursive search for C files (*.c;*.h) inside src in progress ...\n"
                       "Search finished, found :5 file(s)\n\n"
                       "Processing a.c\n" +
                       read_only("src/a.c") + "Processing b.c\n" + read_only("src/b.c") +
                       "Processing c.c\n"
                       "Processing d.c\n" +
                       read_only("src/m/d.c") + "Processing z.c\n\nJob complete !\n\n");
  for (const char* name : {"src/a.c", "src/b.c", "src/m/d.c"}) {
    EXPECT_EQ(dir_.Read(name), "// $ADD_HEADER$\n") << name;
  }
  EXPECT_EQ(dir_.Read("src/c.c"), "/* Demo by Ann */\r\n");
  EXPECT_EQ(dir_.Read("src/z.c"), "/* Demo by Ann */\r\n");
  // No temporary file is left beside the refused files.
  EXPECT_EQ(dir_.List("src"), (std::vector<std::string>{"a.c", "b.c", "c.c", "m", "z.c"}));
  EXPECT_EQ(dir_.List("src/m"), std::vector<std::string>{"d.c"});
}

}  // namespace
}  // namespace quillet::testing
