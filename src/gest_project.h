// The project description, the flags and the header engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "directory_cache.h"
#include "options.h"
#include "platform/platform.h"
#include "text_lines.h"

namespace quillet {

constexpr size_t USERSTR_MAX = 20;  // bytes kept of each user text

// The item "Line_ends": every line written with CR LF (also when the item is
// absent), every line with LF, or every line with the line end it was read with.
enum class LineEnds : uint8_t { kCrLf, kLf, kKeep };

struct Tprojet {
  std::string PROJECT_BRIEF;
  std::string PROJECT_NAME;
  std::string PROJECT_VERSION;
  std::string AUTHOR;
  std::shared_ptr<TStringList> HEADER_STRINGS;  // the template, one entry a line
  uint8_t LANGUAGE = 0;                         // row of TAB_LANG; 0 = none
  std::string FILENAME;                         // the file being completed
  std::string USERSTR[5];                       // 1..4 used
  std::string LICENCE;
  LineEnds LINE_ENDS = LineEnds::kCrLf;
};

extern Tprojet PROJECTDESC;
extern uint8_t LANGUAGE;

// Loads the description file; 0 on success, else 1..8 with the message in RETOUR.
int32_t LOAD_PROJECT_DESC(const std::string& FIN, std::string& RETOUR);
void PROJECT_DESC_FREE();

// The flag vocabulary, for the help screen.
struct Tbalise {
  std::string NOM;
  std::string DESC;
};
extern std::vector<Tbalise> BALISES;
void LOAD_BALISES();
void GET_FLAGS_NAME(TStringList& LISTE);

// The line break a licence "%" becomes unless the caller names another.
constexpr std::string_view kLicenceBreak = "\r\n";

// Replaces every value flag of a line; FLAGCNT counts the replacements. A "%"
// of the licence becomes `line_break`; nothing else is turned into one.
std::string TRAITE_LIGNE(const std::string& CHAINE, uint8_t OPTION, const Tprojet& PROJET,
                         uint16_t& FLAGCNT, std::string_view line_break = kLicenceBreak);
std::string TRAITE_LIGNE(const std::string& CHAINE, uint8_t OPTION, const Tprojet& PROJET);
// The passes of one line end after at most this many beyond its own flags, so
// that a value bringing back a flag (Author = "x$AUTHOR$") cannot loop.
constexpr size_t kExtraFlagPasses = 16;

// The two ways TRAITE_LIGNE replaces flags, without its console line: pass by
// pass, and (where that gives the same line) in one scan; false when it can't.
std::string ReplaceFlagsByPasses(std::string line, const Tprojet& project, uint16_t* count,
                                 std::string_view line_break = kLicenceBreak);
bool ReplaceFlagsAtOnce(const std::string& line, const Tprojet& project, std::string* out,
                        uint16_t* count, std::string_view line_break = kLicenceBreak);

std::string CONVERT_LICENCE(const std::string& S, std::string_view line_break = kLicenceBreak);
extern const char* const MONTH_NAME[13];  // 1..12
std::string GET_YEAR(const LocalDate& DATE);
std::string GET_MONTH_NAME(const LocalDate& DATE);
// Reads the user's date format once; done at program start.
void InitShortDateFormat(Platform& platform);

// What the files of one run share: the platform they are replaced through,
// and the directory kept open from one file to the next.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p), dirs(p) {}
  Platform& platform;
  DirectoryCache dirs;
};

// Rewrites one source file in place with its header and flags.
bool COMPLETE_FILE(const std::string& FICH_IN, uint8_t OPTIONS, RunContext& run);

// The line ends of the lines written in place of one line read: `each` ends
// every one of them but the last and is the break a licence "%" makes inside
// any of them; `last` ends the last (kNone when the line read had none).
struct OutputEnds {
  LineEnd each = LineEnd::kCrLf;
  LineEnd last = LineEnd::kCrLf;
};

// Copies an include file into the output with its flags replaced.
void ADD_EXTERNFILE(const std::string& FICHIER, LineWriter& FOUT, uint8_t OPTIONS,
                    OutputEnds ends = {});

}  // namespace quillet
