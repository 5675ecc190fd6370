// The project description: its record and its loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_choice.h"
#include "options.h"
#include "platform/file_system.h"
#include "run_error.h"
#include "text_lines.h"

namespace quillet {

constexpr size_t USERSTR_MAX = 20;  // bytes kept of each user text

struct Tprojet;

// A description named by "Refresh": the tree's headers may have been
// stamped with it.
struct StampedWith {
  std::string path;  // as written in the item
  std::shared_ptr<const Tprojet> desc;
};

struct Tprojet {
  std::string PROJECT_BRIEF;
  std::string PROJECT_NAME;
  std::string PROJECT_VERSION;
  std::string AUTHOR;
  std::shared_ptr<TStringList> HEADER_STRINGS;  // the template, one entry a line
  uint8_t LANGUAGE = 0;                         // row of TAB_LANG; 0 = none
  std::string FILENAME;    // the file being completed; the engine takes the job's path
  std::string USERSTR[5];  // 1..4 used
  std::string LICENCE;
  LineEnds LINE_ENDS = LineEnds::kCrLf;
  // Headers stamped with these descriptions, or with this one, are brought
  // up to date; none named: no header is looked for.
  std::vector<StampedWith> REFRESH;
  bool ADD_HEADER = false;  // a file without a header gets one
  FileChoice CHOICE;        // which files a recursive search takes
};

extern Tprojet PROJECTDESC;
extern uint8_t LANGUAGE;

// What the loader returns for a description that exists and cannot be
// read: no fault of its items, but the error that ends the run.
constexpr int32_t kDescriptionUnreadable = -1;

// Loads the description file, and those it names, through `files`; 0 on
// success, else 1..13 with the message in RETOUR, or kDescriptionUnreadable
// with the error in `unreadable` when given.
int32_t LOAD_PROJECT_DESC(const std::string& FIN, std::string& RETOUR, FileSystem& files,
                          RunError* unreadable = nullptr);
void PROJECT_DESC_FREE();

}  // namespace quillet
