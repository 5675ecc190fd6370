// The warnings of item names and flags close to ours.
#include "description_review.h"

#include <set>
#include <utility>

#include "ascii_text.h"
#include "flags.h"
#include "near_miss.h"
#include "text_lines.h"

namespace quillet {

// NearMiss compares the item names of [Description] against this list.
const std::vector<std::string> kDescriptionItems = {
    "Project_name", "Project_brief", "Project_version", "Author",      "User_1",    "User_2",
    "User_3",       "User_4",        "Licence",         "Language",    "Line_ends", "Refresh",
    "Add_header",   "Extensions",    "Exclude",         "Git_ignored",
};

namespace {

std::string Strip(const std::string& s) { return std::string(StripBlanks(s)); }

bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The flags' names without their "$".
std::vector<std::string> FlagNames() {
  // BALISES is filled before it is read; each NOM is taken to be "$NAME$" and loses its first and
  // last byte, so "$AUTHOR$" gives "AUTHOR".
  LOAD_BALISES();
  std::vector<std::string> names;
  names.reserve(BALISES.size());
  for (const Tbalise& flag : BALISES) names.push_back(flag.NOM.substr(1, flag.NOM.size() - 2));
  return names;
}

class Reviewer {
 public:
  explicit Reviewer(const std::string& path) : path_(path), flags_(FlagNames()) {}

  void Item(size_t line, const std::string& key) {
    std::string meant = NearMiss(key, kDescriptionItems, true);
    if (!meant.empty()) {
      Warn(line,
           "\"" + key + "\" is not an item of [Description], did you mean \"" + meant + "\"?");
    }
  }

  // Every "$WORD$" of the text that is close to a flag without being one.
  void Flags(size_t line, const std::string& text) {
    // After each candidate, the search goes on from where its word ended.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
      size_t end = at + 1;
      while (end < text.size() && IsWordByte(text[end])) ++end;
      // Only a nonempty run of letters, digits and "_" closed by "$" counts; "$ $", and "$A" at
      // the end of the text, do not.
      if (end > at + 1 && end < text.size() && text[end] == '$') {
        std::string word = text.substr(at + 1, end - at - 1);
        std::string meant = NearMiss(word, flags_, false);
        // seen_ keeps one warning per word and line, so a near miss repeated on one line is warned
        // of once.
        if (!meant.empty() && seen_.insert({line, word}).second) {
          std::string message = "\"$" + word;
          message += "$\" is not a flag, did you mean \"$";
          message += meant;
          message += "$\"?";
          Warn(line, message);
        }
      }
      // In "$A$B$" the word A ends on the "$" at index 2; the next search starts there and finds
      // B.
      at = end;  // the "$" that closes one word may open the next
    }
  }

  // Moves the warnings out, so a second call gives none.
  std::vector<std::string> Warnings() { return std::move(warnings_); }

 private:
  void Warn(size_t line, const std::string& text) {
    warnings_.push_back(path_ + ":" + std::to_string(line) + ": warning: " + text);
  }

  std::string path_;
  std::vector<std::string> flags_;
  std::set<std::pair<size_t, std::string>> seen_;
  std::vector<std::string> warnings_;
};

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && EditsIgnoringCase(a, b) == 0;
}

}  // namespace

DescriptionReview ReviewDescription(const std::string& path, const std::string& contents) {
  const std::vector<std::string> lines = SplitTextLines(contents);
  // The template is every line after the last "[Header]" line.
  size_t header = lines.size();
  // Whole lines are compared, so "[Header]" with blanks around it does not count; with no such
  // line, `header` stays at the line count and no template line is checked.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (EqualsIgnoringCase(lines[i], "[Header]")) header = i;
  }
  DescriptionReview review;
  Reviewer reviewer(path);
  bool in_description = false;
  for (size_t i = 0; i < header; ++i) {
    const std::string line = Strip(lines[i]);
    // Empty lines and ";" comments are skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Any other bracketed section ends [Description] until the next section line.
      in_description = EqualsIgnoringCase(line.substr(1, line.size() - 2), "Description");
      continue;
    }
    const size_t eq = line.find('=');
    // Only "key=value" lines inside [Description] are reviewed; other lines before the template
    // are passed over.
    if (!in_description || eq == std::string::npos) continue;
    const std::string key = Strip(line.substr(0, eq));
    if (EqualsIgnoringCase(key, "Line_ends")) review.line_ends_given = true;
    // Lines are numbered from 1 in the warnings.
    reviewer.Item(i + 1, key);
    reviewer.Flags(i + 1, line.substr(eq + 1));
  }
  // Template lines are checked unstripped and whole, for flags only.
  for (size_t i = header + 1; i < lines.size(); ++i) reviewer.Flags(i + 1, lines[i]);
  review.warnings = reviewer.Warnings();
  return review;
}

}  // namespace quillet
