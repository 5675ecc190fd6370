/*
 * Builds the tree the in-process fault tests run on, in a temporary directory: a description whose
 * header stamps "Quillet by Ann", a large a.c and a small b.c, and it tries to give a.c a user
 * attribute. The text helpers rebuild what a run prints around a.c, so a test joins Head, its own
 * Detail lines and Tail into the whole expected console text. ExpectAUntouched then checks that a
 * failed rewrite left a.c, its directory and its attribute as they were.
 */
#include "fault_tree.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace quillet::testing {

std::string LargeSource() {
  std::string text = "$ADD_HEADER$\n";
  for (int i = 0; i < 5000; ++i) text += "int v" + std::to_string(i) + "; // $AUTHOR$\n";
  return text;
}

// Each $AUTHOR$ of LargeSource becomes "Ann", the header line takes the place of $ADD_HEADER$, and
// every line ends in CR LF.
std::string LargeStamped() {
  std::string text = "/* Quillet by Ann */\r\n";
  for (int i = 0; i < 5000; ++i) text += "int v" + std::to_string(i) + "; // Ann\r\n";
  return text;
}

std::string AttributeOf(const std::string& path) {
  char value[64];
  // A missing attribute, a file system without attributes or a value over 64 bytes all make
  // getxattr return -1, which gives "".
  ssize_t size = getxattr(path.c_str(), kFaultAttribute, value, sizeof value);
  return size < 0 ? "" : std::string(value, static_cast<size_t>(size));
}

FaultTree::FaultTree() {
  dir.Write("Project_desc.cfg", kFaultDescription);
  dir.Write("src/a.c", a);
  dir.Write("src/b.c", b);
  // Where the file system refuses user attributes, has_attribute stays false and ExpectAUntouched
  // skips the attribute check.
  has_attribute = setxattr(dir.Path("src/a.c").c_str(), kFaultAttribute, "kept", 4, 0) == 0;
}

std::vector<std::string> FaultTree::Args(bool verbose) const {
  std::vector<std::string> args = {"-c", dir.Path("Project_desc.cfg"), "-r", dir.Path("src")};
  if (verbose) args.push_back("-v");
  return args;
}

std::string FaultTree::Head(bool verbose) const {
  std::string out = BannerText() + "Recursive search for C files (*.c;*.h) inside " +
                    dir.Path("src") + " in progress ...\n";
  if (verbose) out += "Found : " + dir.Path("src/a.c") + "\nFound : " + dir.Path("src/b.c") + "\n";
  return out + "Search finished, found :2 file(s)\n\nProcessing a.c\n";
}

std::string FaultTree::Detail(const std::string& what) const {
  return "-------> File " + dir.Path("src/a.c") + " " + what + "\n";
}

std::string FaultTree::Tail() const { return "Processing b.c\n\nJob complete !\n\n"; }

void FaultTree::ExpectAUntouched() const {
  EXPECT_EQ(dir.Read("src/a.c"), a);
  // Exactly the two names, so a leftover temporary file for the new text fails the check.
  EXPECT_EQ(dir.List("src"), (std::vector<std::string>{"a.c", "b.c"}));
  if (has_attribute) {
    EXPECT_EQ(AttributeOf(dir.Path("src/a.c")), "kept");
  }
}

}  // namespace quillet::testing
