// The supported languages and the recursive search for their source files.
#pragma once

#include <cstdint>
#include <string>

#include "file_choice.h"
#include "options.h"
#include "platform/file_system.h"
#include "platform/git_work_tree.h"
#include "run_report.h"

namespace quillet {

struct Tlanguage {
  const char* IDSTR;
  const char* DESCRIPTION;
  const char* EXTENSION;  // masks "*.ext" separated by ";"
  uint8_t NB_TAB;
  const char* COMMENT;
};

constexpr uint8_t MAX_LANGUAGE = 6;
extern const Tlanguage TAB_LANG[MAX_LANGUAGE + 1];  // rows 1..MAX_LANGUAGE

void GET_LANGUAGE_NAME(TStringList& LISTE);

// The text every path the search lists for CHEMIN starts with: the
// directories below it are walked from there without following links.
std::string SearchPrefix(const std::string& CHEMIN);

// The masks of the search in progress; exists only while a search runs.
extern TStringList* EXTENS;

// What a search goes through and tells: a directory it cannot open or
// list is passed over, and told to the report.
struct SearchRun {
  FileSystem& files;
  RunReport& report;
};

// Appends the paths of the language's files below CHEMIN to LISTE, depth
// first: those of CHOICE's masks when it has some, less what it excludes and,
// when GIT is given, what git ignores.
void CHERCHE_DIR(const std::string& CHEMIN, const SearchRun& RUN, uint8_t FILETYPE,
                 TStringList& LISTE, const FileChoice& CHOICE = {}, GitWorkTree* GIT = nullptr);

}  // namespace quillet
