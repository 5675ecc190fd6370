// The tree the in-process fault tests run on: src/a.c, large enough that a
// fault after some bytes falls in the middle of reading and writing it, with
// a user attribute where the file system keeps them, and src/b.c after it.
#pragma once

#include <string>
#include <vector>

#include "run_binary.h"

namespace quillet::testing {

inline constexpr char kFaultDescription[] =
    "[Description]\nProject_name=Quillet\nProject_brief=b\nProject_version=1.5\nAuthor=Ann\n"
    "Language=c\n[Header]\n/* $PROJECT_NAME$ by $AUTHOR$ */\n";

inline constexpr char kFaultAttribute[] = "user.quillet-test";

// Several buffers long.
std::string LargeSource();
// What the run makes of it.
std::string LargeStamped();
// The value of kFaultAttribute, "" when the file has none.
std::string AttributeOf(const std::string& path);

struct FaultTree {
  FaultTree();
  std::vector<std::string> Args(bool verbose = false) const;
  // What the run prints up to and including the "Processing" line of a.c.
  std::string Head(bool verbose = false) const;
  std::string Detail(const std::string& what) const;  // a detail line of a.c
  std::string Tail() const;                           // b.c and the end of the run
  void ExpectAUntouched() const;

  TempDir dir;
  std::string a = LargeSource();
  std::string b = "b $AUTHOR$\n";
  bool has_attribute = false;
};

}  // namespace quillet::testing
