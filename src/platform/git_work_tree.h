// What git knows of the work tree that holds a directory: where its top is,
// which files hold its ignore rules, and its verdict on a path.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillet {

class GitWorkTree {
 public:
  virtual ~GitWorkTree() = default;

  // The top of the work tree, absolute, ending in "/".
  virtual const std::string& Top() const = 0;
  // The opened directory's path below the top: "" at the top, else ending in "/".
  virtual const std::string& DirectoryInTree() const = 0;
  // The rule files besides every directory's ".gitignore": info/exclude and
  // the user's core.excludesFile.
  virtual const std::vector<std::string>& RuleFiles() const = 0;
  // core.ignoreCase: names match whatever their letter case.
  virtual bool IgnoresCase() const = 0;
  // Whether git ignores `path`, relative to the top; false when it cannot tell.
  virtual bool Ignores(const std::string& path, bool is_directory) = 0;
};

// The work tree that holds `directory`; nullptr, with the reason in
// `why_not`, when it is in none or git cannot read it.
std::unique_ptr<GitWorkTree> OpenGitWorkTree(const std::string& directory, std::string* why_not);

}  // namespace quillet
