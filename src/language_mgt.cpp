#include "language_mgt.h"

#include <memory>
#include <optional>
#include <vector>

#include "console.h"
#include "git_ignored.h"
#include "platform/current.h"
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

namespace {
// The filter of the search in progress; exists only during a search.
SearchFilter* FILTER = nullptr;
UnlistedDirectoryReport g_unlisted;

void Unlisted(const std::string& path, int err) {
  if (g_unlisted) g_unlisted(path, err);
}

void SearchIn(Directory& dir, const std::string& CHEMIN, uint8_t OPTIONS, TStringList& LISTE);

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
}  // namespace

void GET_LANGUAGE_NAME(TStringList& LISTE) {
  LISTE.clear();
  for (uint8_t i = 1; i <= MAX_LANGUAGE; ++i) {
    const Tlanguage& row = TAB_LANG[i];
    LISTE.push_back(std::string(row.DESCRIPTION) + std::string(row.NB_TAB, '\t') +
                    "Language identifier = \"" + row.IDSTR + "\".");
  }
}

void CHERCHE_DIR(const std::string& CHEMIN, uint8_t OPTIONS, uint8_t FILETYPE, TStringList& LISTE,
                 const FileChoice& CHOICE, GitWorkTree* GIT) {
  if (FILETYPE == 0 || FILETYPE > MAX_LANGUAGE) return;
  if (OPTIONS & CONSOLE_MODE) {
    WriteConsoleLine(std::string("Recursive search for ") +
                     SearchedFiles(TAB_LANG[FILETYPE], CHOICE.masks) + " inside " + CHEMIN +
                     " in progress ...");
  }
  std::string prefix = SearchPrefix(CHEMIN);
  std::optional<GitIgnored> git;
  if (GIT != nullptr) git.emplace(CurrentFileSystem(), *GIT, prefix.size());
  SearchFilter filter(
      CHOICE.masks.empty() ? SplitMasks(TAB_LANG[FILETYPE].EXTENSION) : CHOICE.masks,
      CHOICE.exclude, git ? &*git : nullptr, prefix.size());
  FILTER = &filter;
  try {
    CHERCHE_FICH(prefix, OPTIONS, LISTE);
    if (OPTIONS & CONSOLE_MODE) {
      WriteConsoleLine("Search finished, found :" + std::to_string(LISTE.size()) + " file(s)");
      WriteConsoleLine("");
    }
  } catch (...) {
    FILTER = nullptr;
    throw;
  }
  FILTER = nullptr;
}

std::string SearchPrefix(const std::string& CHEMIN) {
  std::string prefix = CHEMIN;
  // Only "/" separates directories here: a trailing backslash belongs to the name.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix;
}

void SetUnlistedDirectoryReport(UnlistedDirectoryReport report) { g_unlisted = std::move(report); }

void CHERCHE_FICH(const std::string& CHEMIN, uint8_t OPTIONS, TStringList& LISTE) {
  // The directory the user named is taken as it is, a link included; below
  // it, each directory is opened in its parent without following links, so
  // that one swapped for a link while the search runs is not entered.
  std::unique_ptr<Directory> dir;
  if (int err = CurrentFileSystem().OpenDirectory(CHEMIN, &dir)) {
    Unlisted(CHEMIN, err);
    return;
  }
  SearchIn(*dir, CHEMIN, OPTIONS, LISTE);
}

namespace {

void SearchIn(Directory& dir, const std::string& CHEMIN, uint8_t OPTIONS, TStringList& LISTE) {
  std::vector<DirEntry> entries;
  // A directory that cannot be listed is passed over silently.
  if (int err = dir.List(&entries)) {
    Unlisted(CHEMIN, err);
    return;
  }
  FILTER->Listed(CHEMIN, entries);
  for (const DirEntry& entry : entries) {
    if (entry.kind == FileKind::kDirectory) {
      if (!FILTER->Enters(CHEMIN, entry.name)) continue;
      std::string path = CHEMIN + entry.name + "/";
      // Closed when the search leaves the directory.
      std::unique_ptr<Directory> sub;
      if (int err = dir.OpenSubdirectory(entry.name, &sub)) {
        Unlisted(path, err);
        continue;
      }
      SearchIn(*sub, path, OPTIONS, LISTE);
      continue;
    }
    if (entry.kind != FileKind::kRegular || !FILTER->Takes(CHEMIN, entry.name)) continue;
    std::string path = CHEMIN + entry.name;
    if (IsVerboseConsole(OPTIONS)) WriteConsoleLine("Found : " + path);
    LISTE.push_back(std::move(path));
  }
}

}  // namespace
}  // namespace quillet
