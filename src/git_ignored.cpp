// What git ignores, asked of git only for the names some rule could match.
#include "git_ignored.h"

#include <algorithm>

#include "path_pattern.h"
#include "read_file.h"

namespace quillet {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The last component of a rule, or "" when the rule is none (a blank line,
// a comment). "*" stands for a rule that could match any name.
std::string LastComponent(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t') &&
         (line.size() < 2 || line[line.size() - 2] != '\\')) {
    line.pop_back();
  }
  if (line.empty() || line[0] == '#') return "";
  if (line[0] == '!') line.erase(0, 1);
  if (!line.empty() && line.back() == '/') line.pop_back();
  std::string last = line.substr(line.rfind('/') + 1);
  // Forms this reading does not take apart: git decides for every name.
  if (last == "**" || !GlobIsWellFormed(last) || last.find("[:") != std::string::npos) {
    return "*";
  }
  return last;
}

}  // namespace

GitIgnored::GitIgnored(FileSystem& file_system, GitWorkTree& tree, size_t top_length)
    : file_system_(file_system), tree_(tree), top_length_(top_length) {
  Rules everywhere;
  for (const std::string& file : tree_.RuleFiles()) ReadRules(file, &everywhere);
  // The ".gitignore" of each directory from the top down to the searched one's parent.
  const std::string& in_tree = tree_.DirectoryInTree();
  std::string dir = tree_.Top();
  for (size_t at = 0; at < in_tree.size();) {
    ReadRules(dir + ".gitignore", &everywhere);
    size_t slash = in_tree.find('/', at);
    dir = tree_.Top() + in_tree.substr(0, slash + 1);
    at = slash + 1;
  }
  levels_.push_back(std::move(everywhere));
  // Below an ignored directory git ignores everything.
  if (!in_tree.empty()) everything_ = tree_.Ignores(in_tree.substr(0, in_tree.size() - 1), true);
}

void GitIgnored::ReadRules(const std::string& path, Rules* rules, FileKind kind) {
  // A link, or a name not yet looked at: what it leads to must be a file.
  if (kind == FileKind::kOther) kind = file_system_.Stat(path);
  if (kind != FileKind::kRegular) return;
  std::string contents;
  if (ReadWholeFile(file_system_, path, &contents) != 0) {
    // Rules that could not be read: git decides for every name.
    rules->any_name = true;
    return;
  }
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string last = LastComponent(contents.substr(start, end - start));
    if (last == "*") {
      rules->any_name = true;
    } else if (!last.empty()) {
      rules->last_components.emplace_back(std::move(last), tree_.IgnoresCase());
    }
    start = end + 1;
  }
}

// The walk goes down one directory at a time and comes back up, so the
// levels are the directories on its way to `dir`.
void GitIgnored::LeaveFor(const std::string& dir) {
  while (levels_.size() > 1 && !StartsWith(dir, levels_.back().dir)) levels_.pop_back();
}

void GitIgnored::Push(const std::string& dir, FileKind rules_file) {
  Rules rules;
  rules.dir = dir;
  ReadRules(dir + ".gitignore", &rules, rules_file);
  levels_.push_back(std::move(rules));
}

void GitIgnored::Listed(const std::string& dir, const std::vector<DirEntry>& entries) {
  LeaveFor(dir);
  if (levels_.size() > 1 && levels_.back().dir == dir) return;
  auto found =
      std::lower_bound(entries.begin(), entries.end(), ".gitignore",
                       [](const DirEntry& entry, const char* name) { return entry.name < name; });
  bool present = found != entries.end() && found->name == ".gitignore";
  Push(dir, present ? found->kind : FileKind::kMissing);
}

void GitIgnored::Reach(const std::string& dir) {
  LeaveFor(dir);
  if (levels_.size() > 1 && levels_.back().dir == dir) return;
  Push(dir, FileKind::kOther);
}

bool GitIgnored::CouldMatch(std::string_view name) const {
  for (const Rules& rules : levels_) {
    if (rules.any_name) return true;
    for (const NameGlob& last : rules.last_components) {
      if (last.Matches(name)) return true;
    }
  }
  return false;
}

bool GitIgnored::Ignores(const std::string& dir, std::string_view name, bool is_directory) {
  if (everything_) return true;
  Reach(dir);
  if (!CouldMatch(name)) return false;
  std::string path = tree_.DirectoryInTree();
  path.append(dir, top_length_, std::string::npos);
  path.append(name);
  return tree_.Ignores(path, is_directory);
}

}  // namespace quillet
