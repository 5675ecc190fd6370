// The flag vocabulary and the replacement of flags in one line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flag_passes.h"
#include "gest_project.h"
#include "options.h"
#include "platform/clock.h"
#include "run_settings.h"
#include "text_lines.h"

namespace quillet {

// The flag vocabulary, for the help screen.
struct Tbalise {
  std::string NOM;
  std::string DESC;
};
extern std::vector<Tbalise> BALISES;
void LOAD_BALISES();
void GET_FLAGS_NAME(TStringList& LISTE);

// Replaces every value flag of a line; FLAGCNT counts the replacements,
// which the caller reports. A "%" of the licence becomes `line_break`;
// nothing else is turned into one.
std::string TRAITE_LIGNE(const std::string& CHAINE, const FlagValues& PROJET, uint16_t& FLAGCNT,
                         LineEnd line_break);
// The passes of one line end after at most this many beyond its own flags, so
// that a value bringing back a flag (Author = "x$AUTHOR$") cannot loop.
constexpr size_t kExtraFlagPasses = 16;

// The two ways TRAITE_LIGNE replaces flags: pass by
// pass, and (where that gives the same line) in one scan; false when it can't.
std::string ReplaceFlagsByPasses(std::string line, const FlagValues& project, uint16_t* count,
                                 LineEnd line_break);
bool ReplaceFlagsAtOnce(const std::string& line, const FlagValues& project, std::string* out,
                        uint16_t* count, LineEnd line_break);

// The texts some flags of a line keep instead of taking their values: for
// each flag of the pass order, one entry for each of its places in the line,
// in line order; an empty entry, or none, takes the value.
using KeptTexts = std::array<std::vector<std::optional<std::string>>, kPassFlagCount>;
// Replaces the flags of a line as TRAITE_LIGNE does, except where `kept`
// gives a text.
std::string ReplaceFlagsKeeping(const std::string& line, const FlagValues& project,
                                const KeptTexts& kept, uint16_t* count, LineEnd line_break);

// The value of a flag of the pass order now, a licence "%" made `line_break`.
std::string FlagValueNow(size_t flag, const FlagValues& project, LineEnd line_break);
// True when a value can neither make a flag nor break one, whatever is
// around it: then replacing flags comes down to putting each value where its
// flag stands.
bool ValueStaysAsIs(std::string_view value);

std::string CONVERT_LICENCE(const std::string& S, LineEnd line_break);
extern const char* const MONTH_NAME[13];  // 1..12
std::string GET_YEAR(const LocalDate& DATE);
std::string GET_MONTH_NAME(const LocalDate& DATE);

}  // namespace quillet
