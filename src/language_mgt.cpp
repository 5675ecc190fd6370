// The language table and the recursive search.
#include "language_mgt.h"

#include <memory>
#include <optional>
#include <vector>

#include "git_ignored.h"
#include "platform/file_system.h"
#include "search_filter.h"

namespace quillet {

const Tlanguage TAB_LANG[MAX_LANGUAGE + 1] = {
    {"", "", "", 0, ""},
    {"c", "C files (*.c;*.h)", "*.c;*.h", 3, ""},
    {"pascal", "Pascal files (*.pas;*.inc;*.lpr)", "*.pas;*.inc;*.lpr", 1, ""},
    {"basic", "Basic files (*.bas)", "*.bas", 3, ""},
    {"batch", "Batch files (*.bat)", "*.bat", 3, ""},
    {"shell", "Shell files (*.sh)", "*.sh", 3, ""},
    {"arduino", "Arduino files (*.ino;*.cpp;*.h)", "*.ino;*.cpp;*.h", 2, ""},
};

TStringList* EXTENS = nullptr;

namespace {

// One search: what it goes through, tells and decides by.
struct Search {
  const SearchRun& run;
  SearchFilter& filter;
  TStringList& found;
};

TStringList SplitMasks(const std::string& extension) {
  TStringList masks;
  size_t start = 0;
  for (;;) {
    size_t semi = extension.find(';', start);
    masks.push_back(extension.substr(start, semi - start));
    if (semi == std::string::npos) return masks;
    start = semi + 1;
  }
}

// The language's name and the masks searched: its own, or the user's.
std::string SearchedFiles(const Tlanguage& language, const TStringList& masks) {
  if (masks.empty()) return language.DESCRIPTION;
  std::string description = language.DESCRIPTION;
  std::string text = description.substr(0, description.find(" (")) + " (";
  for (size_t i = 0; i < masks.size(); ++i) text += (i == 0 ? "" : ";") + masks[i];
  return text + ")";
}

void CHERCHE_FICH(const std::string& CHEMIN, Search& search);
void SearchIn(Directory& dir, const std::string& CHEMIN, Search& search);

// Creates the mask list for the length of a search, and releases it after.
class MaskList {
 public:
  explicit MaskList(TStringList masks) : masks_(std::move(masks)) { EXTENS = &masks_; }
  ~MaskList() { EXTENS = nullptr; }
  MaskList(const MaskList&) = delete;
  MaskList& operator=(const MaskList&) = delete;

 private:
  TStringList masks_;
};

}  // namespace

void GET_LANGUAGE_NAME(TStringList& LISTE) {
  LISTE.clear();
  for (uint8_t i = 1; i <= MAX_LANGUAGE; ++i) {
    const Tlanguage& row = TAB_LANG[i];
    LISTE.push_back(std::string(row.DESCRIPTION) + std::string(row.NB_TAB, '\t') +
                    "Language identifier = \"" + row.IDSTR + "\".");
  }
}

void CHERCHE_DIR(const std::string& CHEMIN, const SearchRun& RUN, uint8_t FILETYPE,
                 TStringList& LISTE, const FileChoice& CHOICE, GitWorkTree* GIT) {
  if (FILETYPE == 0 || FILETYPE > MAX_LANGUAGE) return;
  RUN.report.SearchStarted(SearchedFiles(TAB_LANG[FILETYPE], CHOICE.masks), CHEMIN);
  std::string prefix = SearchPrefix(CHEMIN);
  std::optional<GitIgnored> git;
  if (GIT != nullptr) git.emplace(RUN.files, *GIT, prefix.size());
  MaskList masks(CHOICE.masks.empty() ? SplitMasks(TAB_LANG[FILETYPE].EXTENSION) : CHOICE.masks);
  SearchFilter filter(*EXTENS, CHOICE.exclude, git ? &*git : nullptr, prefix.size());
  Search search{RUN, filter, LISTE};
  CHERCHE_FICH(prefix, search);
  RUN.report.SearchFinished(LISTE.size());
}

std::string SearchPrefix(const std::string& CHEMIN) {
  std::string prefix = CHEMIN;
  // Only "/" separates directories here: a trailing backslash belongs to the name.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix;
}

namespace {

void CHERCHE_FICH(const std::string& CHEMIN, Search& search) {
  // The directory the user named is taken as it is, a link included; below
  // it, each directory is opened in its parent without following links, so
  // that one swapped for a link while the search runs is not entered.
  std::unique_ptr<Directory> dir;
  if (int err = search.run.files.OpenDirectory(CHEMIN, &dir)) {
    search.run.report.DirectoryUnlisted(CHEMIN, err);
    return;
  }
  SearchIn(*dir, CHEMIN, search);
}

void SearchIn(Directory& dir, const std::string& CHEMIN, Search& search) {
  std::vector<DirEntry> entries;
  if (int err = dir.List(&entries)) {
    search.run.report.DirectoryUnlisted(CHEMIN, err);
    return;
  }
  search.filter.Listed(CHEMIN, entries);
  for (const DirEntry& entry : entries) {
    if (entry.kind == FileKind::kDirectory) {
      if (!search.filter.Enters(CHEMIN, entry.name)) continue;
      std::string path = CHEMIN + entry.name + "/";
      // Closed when the search leaves the directory.
      std::unique_ptr<Directory> sub;
      if (int err = dir.OpenSubdirectory(entry.name, &sub)) {
        search.run.report.DirectoryUnlisted(path, err);
        continue;
      }
      SearchIn(*sub, path, search);
      continue;
    }
    if (entry.kind != FileKind::kRegular || !search.filter.Takes(CHEMIN, entry.name)) continue;
    std::string path = CHEMIN + entry.name;
    search.run.report.FileFound(path);
    search.found.push_back(std::move(path));
  }
}

}  // namespace
}  // namespace quillet
