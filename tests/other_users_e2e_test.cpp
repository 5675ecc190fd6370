// Root runs quillet over a directory other users can write in. Another user
// swapping a listed file or directory for a link, or a file for a FIFO,
// while the run goes sends no write into root's files and no read into a
// wait; another user's file takes no include its owner could not read;
// an append-only or immutable directory keeps its files and gets nothing new.
// The other user acts through runuser; without root these tests are skipped.
// The swaps by the run's own user are checked in every mode, root or not.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "run_binary.h"

namespace quillet::testing {
namespace {

const char kDescription[] =
    "[Description]\nProject_name=Demo\nProject_brief=b\nProject_version=1\nAuthor=Ann\n"
    "Language=c\nLine_ends=Keep\n[Header]\n/* $PROJECT_NAME$ */\n";

// Why the tests cannot act as another user here; "" when they can.
std::string WhyNoOtherUser() {
  if (geteuid() != 0) return "needs root, to act as root and as another user";
  if (std::system("command -v runuser >/dev/null 2>&1") != 0) return "runuser is not installed";
  if (getpwnam("nobody") == nullptr) return "there is no user nobody";
  return "";
}

// The user "nobody" does `command` (sh), in the tree.
void AsNobody(const std::string& command) {
  std::string line = "runuser -u nobody -- sh -c '" + command + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// An access ACL, as the system stores it, that lets the owner read and
// write, `uid` read through `mask`, and nobody else anything (setfacl -m
// u:UID:r,m::MASK on a 0600 file).
std::string AccessAcl(uid_t uid, uint16_t mask) {
  std::string bytes = {2, 0, 0, 0};
  auto entry = [&bytes](uint16_t tag, uint16_t perm, uint32_t id) {
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>((tag >> (8 * i)) & 0xff);
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>((perm >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((id >> (8 * i)) & 0xff);
  };
  const uint32_t none = 0xffffffff;
  entry(0x01, 6, none);  // the owner
  entry(0x02, 4, uid);   // the named user
  entry(0x04, 0, none);  // the owning group
  entry(0x10, mask, none);
  entry(0x20, 0, none);  // others
  return bytes;
}

// A tree like a shared one: root's secret in a root-only directory, a
// sticky directory everybody writes in, with root's file and nobody's.
struct SharedTree {
  SharedTree() {
    const passwd* nobody = getpwnam("nobody");
    nobody_uid = nobody->pw_uid;
    nobody_gid = nobody->pw_gid;
    chmod(dir.path().c_str(), 0755);
    dir.Write("Project_desc.cfg", kDescription);
    dir.Write("secret/t.txt", "root only $AUTHOR$\n");
    dir.Write("secret/x.c", "root's x $AUTHOR$\n");
    chmod(dir.Path("secret").c_str(), 0700);
    chmod(dir.Path("secret/t.txt").c_str(), 0600);
    dir.MakeDir("shared");
    chmod(dir.Path("shared").c_str(), 01777);
    dir.Write("shared/a.c", "a $AUTHOR$\n");
    Nobodys("shared/sub");
    Nobodys("shared/sub/x.c", "x $AUTHOR$\n");
    Nobodys("shared/zz.c", "zz $AUTHOR$\n");
  }

  // Makes a file (or, without bytes, a directory) of nobody's.
  void Nobodys(const std::string& relative, const char* bytes = nullptr) const {
    if (bytes == nullptr) {
      dir.MakeDir(relative);
    } else {
      dir.Write(relative, bytes);
    }
    EXPECT_EQ(chown(dir.Path(relative).c_str(), nobody_uid, nobody_gid), 0);
  }

  std::string NotRegular(const std::string& relative) const {
    return "-------> File " + dir.Path(relative) +
           " is no longer a regular file, left as it is !\n";
  }

  TempDir dir;
  uid_t nobody_uid = 0;
  gid_t nobody_gid = 0;
};

class OtherUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = WhyNoOtherUser();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

TEST_F(OtherUsers, SwapDuringTheRunSendsNoWriteElsewhereAndNoReadIntoAWait) {
  struct Row {
    const char* name;
    std::string swap;  // nobody's doing, in the tree
    std::string passed_over;
  };
  const std::vector<Row> rows = {
      {"a listed file swapped for a link to root's file",
       "rm shared/zz.c && ln -s ../secret/t.txt shared/zz.c", "shared/zz.c"},
      {"a listed directory swapped for a link to root's directory",
       "mv shared/sub shared/old && ln -s ../secret shared/sub", "shared/sub/x.c"},
      {"a listed file swapped for a FIFO", "rm shared/zz.c && mkfifo shared/zz.c", "shared/zz.c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SharedTree tree;
    const TempDir& dir = tree.dir;
    FakePlatform fake;
    const std::string cd = "cd " + dir.path() + " && ";
    fake.WhileRead("/a.c", [&] { AsNobody(cd + row.swap); });
    RunInProcess(fake, {"-c", dir.Path("Project_desc.cfg"), "-r", dir.Path("shared")});
    EXPECT_NE(
        fake.out().find("Processing " + std::filesystem::path(row.passed_over).filename().string() +
                        "\n" + tree.NotRegular(row.passed_over)),
        std::string::npos)
        << fake.out();
    EXPECT_NE(fake.out().find("Job complete !"), std::string::npos) << fake.out();
    EXPECT_EQ(dir.Read("secret/t.txt"), "root only $AUTHOR$\n");
    EXPECT_EQ(dir.Read("secret/x.c"), "root's x $AUTHOR$\n");
    EXPECT_EQ(dir.List("secret"), (std::vector<std::string>{"t.txt", "x.c"}));
    EXPECT_EQ(dir.Read("shared/a.c"), "a Ann\n");
  }
}

// Nobody's file names an include; root runs quillet over the tree.
TEST_F(OtherUsers, IncludeGoesOnlyToAnOwnerWhoCouldReadIt) {
  struct Row {
    const char* name;
    unsigned mode;
    bool nobodys_group;  // the include's group is nobody's
    int acl_mask;        // with an access ACL entry that lets nobody read, masked so; -1: none
    bool roots_file;     // the including file is root's own
    bool included;
    const char* where = "inc.txt";  // the include, in the tree
  };
  const std::vector<Row> rows = {
      {"root-only include", 0600, false, -1, false, false},
      {"world-readable include", 0644, false, -1, false, true},
      {"include readable by the owner's group", 0640, true, -1, false, true},
      {"include the owner's group may not read", 0604, true, -1, false, false},
      {"ACL lets the owner read", 0600, false, 4, false, true},
      {"ACL mask takes it back", 0600, false, 0, false, false},
      {"root's own file takes root's include", 0600, false, -1, true, true},
      {"world-readable include in root's private directory", 0644, false, -1, false, false,
       "secret/inc.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SharedTree tree;
    const TempDir& dir = tree.dir;
    const std::string inc = dir.Path(row.where);
    dir.Write(row.where, "the include\n");
    chmod(inc.c_str(), row.mode);
    if (row.nobodys_group) {
      ASSERT_EQ(chown(inc.c_str(), 0, tree.nobody_gid), 0);
    }
    if (row.acl_mask >= 0) {
      const std::string acl = AccessAcl(tree.nobody_uid, static_cast<uint16_t>(row.acl_mask));
      if (setxattr(inc.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        continue;  // a file system without ACLs
      }
    }
    const std::string source = "n $AUTHOR$\n$EXTERN_FILE$ " + inc + "\nend\n";
    if (row.roots_file) {
      dir.Write("shared/n.c", source);
    } else {
      tree.Nobodys("shared/n.c", source.c_str());
    }
    RunResult r =
        RunQuillet({"-c", dir.Path("Project_desc.cfg"), "-f", dir.Path("shared/n.c")}, dir.path());
    if (row.included) {
      EXPECT_EQ(dir.Read("shared/n.c"), "n Ann\nthe include\nend\n");
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(dir.Read("shared/n.c"), "n Ann\nend\n");
      EXPECT_NE(r.out.find("-------> Error opening external file \"" + inc + "\" !\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.err, "quillet: " + dir.Path("shared/n.c") + ": include " + inc +
                           ": the file's owner may not read it; its marker line was dropped\n");
    }
    struct stat info {};
    ASSERT_EQ(stat(dir.Path("shared/n.c").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, row.roots_file ? 0u : tree.nobody_uid);
  }
}

// quillet-diff shows what the run would do: the refused include is trouble.
TEST_F(OtherUsers, DiffOfAFileWhoseOwnerMayNotReadTheIncludeIsTrouble) {
  SharedTree tree;
  const TempDir& dir = tree.dir;
  const std::string inc = dir.Path("secret/t.txt");
  tree.Nobodys("shared/n.c", ("n\n$EXTERN_FILE$ " + inc + "\n").c_str());
  RunResult r =
      RunProgram(QUILLET_DIFF_BINARY,
                 {"-c", dir.Path("Project_desc.cfg"), "-f", dir.Path("shared/n.c")}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("quillet-diff: " + dir.Path("shared/n.c") + ": include " + inc +
                       ": the file's owner may not read it; its marker line was dropped\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("root only"), std::string::npos);
}

// chattr's flags on the directory: its files are read-only ones, and no
// name is left that nobody could remove.
TEST_F(OtherUsers, AppendOnlyOrImmutableDirectoryKeepsItsFilesAndGetsNothing) {
  for (const std::string flag : {"+a", "+i"}) {
    SCOPED_TRACE(flag);
    SharedTree tree;
    const TempDir& dir = tree.dir;
    const std::string shared = dir.Path("shared");
    if (std::system(("chattr " + flag + " " + shared + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "the file system has no chattr flags";
    }
    RunResult r = RunQuillet({"-c", dir.Path("Project_desc.cfg"), "-r", shared}, dir.path());
    std::vector<std::string> names = dir.List("shared");
    std::string flag_off = flag;
    flag_off[0] = '-';
    EXPECT_EQ(std::system(("chattr " + flag_off + " " + shared).c_str()), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.c", "sub", "zz.c"}));
    EXPECT_NE(
        r.out.find("-------> File " + dir.Path("shared/a.c") + " is read-only, left unchanged !\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(dir.Read("shared/a.c"), "a $AUTHOR$\n");
    // Below it, an ordinary directory is written as ever.
    EXPECT_EQ(dir.Read("shared/sub/x.c"), "x Ann\n");
    EXPECT_EQ(r.err, "");
  }
}

// The same swaps by the run's own user, in each mode: the file is passed over
// with its line, and nothing is read from a FIFO or written through a link.
TEST(Swaps, FileNoLongerRegularIsPassedOverInEveryMode) {
  struct Row {
    const char* name;
    bool recursive;
    std::function<void(const TempDir&)> swap;
  };
  auto fifo = [](const TempDir& d) {
    d.Remove("src/zz.c");
    ASSERT_EQ(mkfifo(d.Path("src/zz.c").c_str(), 0644), 0);
  };
  auto link = [](const TempDir& d) {
    d.Remove("src/zz.c");
    std::filesystem::create_symlink(d.Path("other.c"), d.Path("src/zz.c"));
  };
  auto directory = [](const TempDir& d) {
    d.Remove("src/zz.c");
    d.MakeDir("src/zz.c");
  };
  const std::vector<Row> rows = {
      {"-r: a FIFO", true, fifo},
      {"-r: a link", true, link},
      {"-r: a directory", true, directory},
      {"-f: a FIFO", false, fifo},
      {"-f: a directory", false, directory},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write("Project_desc.cfg", kDescription);
    dir.Write("other.c", "other $AUTHOR$\n");
    dir.Write("src/a.c", "a $AUTHOR$\n");
    dir.Write("src/zz.c", "zz $AUTHOR$\n");
    FakePlatform fake;
    // After the file was listed or named, before it is opened.
    fake.BeforeCall(Op::kOpenRead, "/zz.c", 1, [&] { row.swap(dir); });
    std::vector<std::string> args = {"-c", dir.Path("Project_desc.cfg")};
    args.push_back(row.recursive ? "-r" : "-f");
    args.push_back(row.recursive ? dir.Path("src") : dir.Path("src/zz.c"));
    RunInProcess(fake, args);
    EXPECT_NE(fake.out().find("Processing zz.c\n-------> File " + dir.Path("src/zz.c") +
                              " is no longer a regular file, left as it is !\n"),
              std::string::npos)
        << fake.out();
    EXPECT_NE(fake.out().find("Job complete !"), std::string::npos) << fake.out();
    EXPECT_EQ(dir.Read("other.c"), "other $AUTHOR$\n");
  }
}

}  // namespace
}  // namespace quillet::testing
