// What git ignores below the searched directory. The rule files are read
// only to learn which names some rule could match; for those, and those
// alone, git itself gives the verdict, so that a search asks git about a
// few names instead of every file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "path_pattern.h"
#include "platform/file_system.h"
#include "platform/git_work_tree.h"

namespace quillet {

class GitIgnored {
 public:
  // `top_length`: how many bytes of each directory the walk gives are the
  // searched directory's path ("src/" of "src/lib/").
  GitIgnored(FileSystem& file_system, GitWorkTree& tree, size_t top_length);

  // The walk has listed `dir`: its entries tell whether it holds rules.
  void Listed(const std::string& dir, const std::vector<DirEntry>& entries);
  // Whether git ignores the entry `name` of `dir`, a directory of the walk.
  bool Ignores(const std::string& dir, std::string_view name, bool is_directory);

 private:
  // The last components of a directory's rules: a name no component matches
  // is matched by no rule.
  struct Rules {
    std::string dir;
    std::vector<NameGlob> last_components;
    bool any_name = false;  // a rule that could match any name
  };
  void Reach(const std::string& dir);
  void LeaveFor(const std::string& dir);
  void Push(const std::string& dir, FileKind rules_file);
  // `kind`: what the walk saw of the file; kOther when it has not looked.
  void ReadRules(const std::string& path, Rules* rules, FileKind kind = FileKind::kOther);
  bool CouldMatch(std::string_view name) const;

  FileSystem& file_system_;
  GitWorkTree& tree_;
  size_t top_length_;
  bool everything_ = false;    // the searched directory itself is ignored
  std::vector<Rules> levels_;  // [0]: rules that hold everywhere below
};

}  // namespace quillet
