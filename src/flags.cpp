// The flag vocabulary and the replacement of flags in one line.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "flag_passes.h"
#include "flags.h"
#include "platform/current.h"
#include "short_date.h"
#include "text_lines.h"

namespace quillet {

std::vector<Tbalise> BALISES;
const char* const MONTH_NAME[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {
// The user's short date format, read once at program start.
ShortDateFormat g_short_date;

enum class Flag {
  kFileName,
  kFileNameExt,
  kDate,
  kMonth,
  kYear,
  kAuthor,
  kProjectName,
  kProjectVer,
  kProjectBrief,
  kUser1,
  kUser2,
  kUser3,
  kUser4,
  kLicence,
};

struct FlagText {
  Flag flag;
  std::string_view text;
};

// The order of one pass.
constexpr FlagText kPassOrder[] = {
    {Flag::kFileName, "$FILE_NAME$"},
    {Flag::kFileNameExt, "$FILE_NAME_EXT$"},
    {Flag::kDate, "$DATE$"},
    {Flag::kMonth, "$MONTH$"},
    {Flag::kYear, "$YEAR$"},
    {Flag::kAuthor, "$AUTHOR$"},
    {Flag::kProjectName, "$PROJECT_NAME$"},
    {Flag::kProjectVer, "$PROJECT_VER$"},
    {Flag::kProjectBrief, "$PROJECT_BRIEF$"},
    {Flag::kUser1, "$USER_1$"},
    {Flag::kUser2, "$USER_2$"},
    {Flag::kUser3, "$USER_3$"},
    {Flag::kUser4, "$USER_4$"},
    {Flag::kLicence, "$LICENCE$"},
};
static_assert(std::size(kPassOrder) == kPassFlagCount);

std::string ValueOf(Flag flag, const Tprojet& p, LineEnd line_break) {
  switch (flag) {
    case Flag::kFileName: return FileNamePart(p.FILENAME);
    case Flag::kFileNameExt: return p.FILENAME;
    case Flag::kDate: {
      Clock& clock = CurrentClock();
      return RenderShortDate(g_short_date, clock.Today(), clock.UserDateLocale());
    }
    case Flag::kMonth: return GET_MONTH_NAME(CurrentClock().Today());
    case Flag::kYear: return GET_YEAR(CurrentClock().Today());
    case Flag::kAuthor: return p.AUTHOR;
    case Flag::kProjectName: return p.PROJECT_NAME;
    case Flag::kProjectVer: return p.PROJECT_VERSION;
    case Flag::kProjectBrief: return p.PROJECT_BRIEF;
    case Flag::kUser1: return p.USERSTR[1];
    case Flag::kUser2: return p.USERSTR[2];
    case Flag::kUser3: return p.USERSTR[3];
    case Flag::kUser4: return p.USERSTR[4];
    case Flag::kLicence: return CONVERT_LICENCE(p.LICENCE, line_break);
  }
  return "";
}
}  // namespace

void InitShortDateFormat(Clock& clock) { g_short_date = ShortDateFormatOf(clock.UserDateLocale()); }

void LOAD_BALISES() {
  BALISES = {
      {"$ADD_HEADER$", "completes the header"},
      {"$PROJECT_NAME$", "sets the name of the project."},
      {"$PROJECT_BRIEF$", "sets the brief description of the project."},
      {"$PROJECT_VER$", "sets the version of the project."},
      {"$AUTHOR$", "sets the author."},
      {"$DATE$", "sets the date."},
      {"$MONTH$", "sets the month in 3 caracters format."},
      {"$YEAR$", "sets the year."},
      {"$FILE_NAME$", "sets the filename."},
      {"$FILE_NAME_EXT$", "sets the filename with path."},
      {"$USER_1$", "sets the 1st user text."},
      {"$USER_2$", "sets the 2nd user text."},
      {"$USER_3$", "sets the 3rd user text."},
      {"$USER_4$", "sets the 4th user text."},
      {"$LICENCE$", "sets the licence(% for CRLF)."},
      {"$EXTERN_FILE$", "adds an external file."},
  };
}

void GET_FLAGS_NAME(TStringList& LISTE) {
  LISTE.clear();
  LOAD_BALISES();
  for (const Tbalise& b : BALISES) {
    LISTE.push_back(b.NOM + std::string(b.NOM.size() >= 8 ? 4 : 5, '\t') + b.DESC);
  }
}

namespace {
// A flag that a value helps to make has its two "$" outside the value, which
// holds none: the whole value is then a piece of that flag's name. Most
// values hold a byte no name has; a year is a piece of none either.
bool IsPieceOfFlagName(std::string_view text) {
  bool name_bytes_only = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  return name_bytes_only &&
         std::any_of(std::begin(kPassOrder), std::end(kPassOrder), [text](const FlagText& f) {
           return f.text.substr(1, f.text.size() - 2).find(text) != std::string_view::npos;
         });
}

// True when some flag name starts with `c` (the byte after its "$").
bool IsFlagInitial(char c) {
  static const auto kInitials = [] {
    std::array<bool, 256> initials{};
    for (const FlagText& f : kPassOrder) initials[static_cast<unsigned char>(f.text[1])] = true;
    return initials;
  }();
  return kInitials[static_cast<unsigned char>(c)];
}

// A template so that the one scan has its own copy, inlined in its loop, and
// the passes one for the views they look through.
template <typename Text>
const FlagText* FlagAt(const Text& line, size_t at) {
  // Most "$" of a shell line open no flag: the byte after it rules them out
  // without comparing every name.
  if (at + 1 >= line.size()) return nullptr;
  char first = line[at + 1];
  if (!IsFlagInitial(first)) return nullptr;
  for (const FlagText& f : kPassOrder) {
    if (f.text[1] == first && line.compare(at, f.text.size(), f.text) == 0) return &f;
  }
  return nullptr;
}

constexpr size_t kLongestFlag = 15;  // "$FILE_NAME_EXT$" and "$PROJECT_BRIEF$"

size_t IndexOf(const FlagText* flag) { return static_cast<size_t>(flag - kPassOrder); }

// The line of the passes, and every place where each flag starts in it. A pass
// replaces the first occurrence of each flag, so a flag written k times takes
// k passes: looking for every flag from the line's start and copying the line
// for each replacement made such a line quadratic. A replacement changes only
// its own bytes: the flags away from it stay where they were (or move by the
// change of length), and a new one has bytes of the value, or meets across an
// empty one. The line is held as the bytes before and after a gap at the last
// replacement, so that replacements near each other move few bytes; the places
// after the gap count from the line's end, which a replacement at the gap does
// not move.
class PassLine {
 public:
  PassLine(std::string line, std::pmr::memory_resource* memory)
      : after_(std::move(line)),
        starts_before_(kPassFlagCount, memory),
        starts_after_(kPassFlagCount, memory) {
    before_.reserve(after_.size() + 64);  // values are mostly about as long as their flags
    // Every "$" may open a flag: a flag's closing "$" may open another one.
    // The gap is at the start, so every place counts from the end.
    const size_t size = after_.size();
    for (size_t at = after_.find('$'); at != std::string::npos; at = after_.find('$', at + 1)) {
      if (const FlagText* flag = FlagAt(std::string_view(after_), at)) {
        starts_after_[IndexOf(flag)].push_back(size - at);
        seen_ |= 1U << IndexOf(flag);
      }
    }
    ForEachSeenFlag(
        [&](size_t f) { std::reverse(starts_after_[f].begin(), starts_after_[f].end()); });
  }

  // Where `flag` first starts, npos when nowhere.
  size_t First(size_t flag) const {
    if ((seen_ & 1U << flag) == 0) return std::string::npos;
    if (!starts_before_[flag].empty()) return starts_before_[flag].front();
    if (!starts_after_[flag].empty()) return Size() - starts_after_[flag].back();
    return std::string::npos;
  }

  // Replaces the flag `flag` that starts at `at` by `value`.
  void Replace(size_t at, size_t flag, std::string_view value) {
    MoveGapTo(at);
    const size_t size = Size();
    const size_t end = at + kPassOrder[flag].text.size();
    // A flag whose bytes reach into the replaced ones is gone.
    ForEachSeenFlag([&](size_t f) {
      auto& before = starts_before_[f];
      while (!before.empty() && before.back() + kPassOrder[f].text.size() > at) before.pop_back();
      auto& after = starts_after_[f];
      while (!after.empty() && size - after.back() < end) after.pop_back();
    });
    after_start_ += end - at;
    before_ += value;
    FindFlagsMadeBy(at);
  }

  std::string Take() && {
    before_.append(after_, after_start_);
    return std::move(before_);
  }

 private:
  size_t Size() const { return before_.size() + after_.size() - after_start_; }

  // Most lines hold few of the flags: the others need no look.
  template <typename Visit>
  void ForEachSeenFlag(Visit visit) const {
    for (unsigned rest = seen_; rest != 0; rest &= rest - 1) {
      visit(static_cast<size_t>(std::countr_zero(rest)));
    }
  }

  // A flag that the value just put at `at` helps to make has bytes of it, or
  // meets across it when it is empty: it starts from kLongestFlag - 1 bytes
  // before the value up to the value's end, now the gap.
  void FindFlagsMadeBy(size_t at) {
    const size_t gap = before_.size();
    const size_t from = at < kLongestFlag - 1 ? 0 : at - (kLongestFlag - 1);
    // The bytes on both sides of the gap, for the flags that span it.
    const size_t joint_from = std::max(from, gap < kLongestFlag - 1 ? 0 : gap - (kLongestFlag - 1));
    const size_t after_taken = std::min(kLongestFlag - 1, after_.size() - after_start_);
    std::array<char, 2 * (kLongestFlag - 1)> joint;
    std::copy(before_.begin() + static_cast<std::ptrdiff_t>(joint_from), before_.end(),
              joint.begin());
    std::copy_n(after_.begin() + static_cast<std::ptrdiff_t>(after_start_), after_taken,
                joint.begin() + static_cast<std::ptrdiff_t>(gap - joint_from));
    const std::string_view joint_bytes(joint.data(), gap - joint_from + after_taken);
    for (size_t q = before_.find('$', from); q != std::string::npos; q = before_.find('$', q + 1)) {
      const FlagText* found = q < joint_from ? FlagAt(std::string_view(before_), q)
                                             : FlagAt(joint_bytes, q - joint_from);
      if (found != nullptr && q + found->text.size() > at) {
        starts_before_[IndexOf(found)].push_back(q);
        seen_ |= 1U << IndexOf(found);
      }
    }
  }

  void MoveGapTo(size_t at) {
    const size_t gap = before_.size();
    const size_t size = Size();
    if (at < gap) {
      const size_t moved = gap - at;
      if (after_start_ < moved) {
        // Room for this move and as many bytes again as the line holds, so
        // that moves back and forth do not copy the rest every time.
        const size_t room = std::max(moved, size);
        std::string grown;
        grown.reserve(room + after_.size() - after_start_);
        grown.resize(room);
        grown.append(after_, after_start_);
        after_ = std::move(grown);
        after_start_ = room;
      }
      after_start_ -= moved;
      std::copy(before_.begin() + static_cast<std::ptrdiff_t>(at), before_.end(),
                after_.begin() + static_cast<std::ptrdiff_t>(after_start_));
      before_.resize(at);
      ForEachSeenFlag([&](size_t f) {
        auto& before = starts_before_[f];
        while (!before.empty() && before.back() >= at) {
          starts_after_[f].push_back(size - before.back());
          before.pop_back();
        }
      });
    } else if (at > gap) {
      before_.append(after_, after_start_, at - gap);
      after_start_ += at - gap;
      ForEachSeenFlag([&](size_t f) {
        auto& after = starts_after_[f];
        while (!after.empty() && size - after.back() < at) {
          starts_before_[f].push_back(size - after.back());
          after.pop_back();
        }
      });
    }
  }

  std::string before_;      // the bytes before the gap
  std::string after_;       // from after_start_: the bytes after the gap
  size_t after_start_ = 0;  // the bytes of after_ before it are room for the gap to move back
  // Per flag, where it starts. Before the gap: from the line's start, in
  // ascending order. After: from the line's end (which the replacements at
  // the gap do not move), the start nearest the gap last.
  std::pmr::vector<std::pmr::vector<size_t>> starts_before_;
  std::pmr::vector<std::pmr::vector<size_t>> starts_after_;
  unsigned seen_ = 0;  // one bit per flag that has started somewhere in the line
};
}  // namespace

std::string RunFlagPasses(std::string line, size_t max_passes, const FlagValue& value,
                          uint16_t* count) {
  *count = 0;
  // The places of the flags of a short line fit here, without the heap.
  std::array<std::byte, 4096> room;
  std::pmr::monotonic_buffer_resource memory(room.data(), room.size());
  PassLine passes(std::move(line), &memory);
  bool found = true;
  for (size_t pass = 0; found && pass < max_passes; ++pass) {
    found = false;
    for (size_t flag = 0; flag < kPassFlagCount; ++flag) {
      size_t at = passes.First(flag);
      if (at == std::string::npos) continue;
      ++*count;
      passes.Replace(at, flag, value(flag));
      found = true;
    }
  }
  return std::move(passes).Take();
}

std::string ReplaceFlagsByPasses(std::string line, const Tprojet& project, uint16_t* count,
                                 LineEnd line_break) {
  // Each flag of the line as read takes two of its "$"; beyond those passes,
  // only flags brought in by values remain, and they get a few more passes.
  size_t max_passes = std::count(line.begin(), line.end(), '$') / 2 + kExtraFlagPasses;
  return RunFlagPasses(
      std::move(line), max_passes,
      [&](size_t flag) { return ValueOf(kPassOrder[flag].flag, project, line_break); }, count);
}

std::string FlagValueNow(size_t flag, const Tprojet& project, LineEnd line_break) {
  return ValueOf(kPassOrder[flag].flag, project, line_break);
}

bool ValueStaysAsIs(std::string_view value) {
  return value.find('$') == std::string_view::npos && !IsPieceOfFlagName(value);
}

std::string ReplaceFlagsKeeping(const std::string& line, const Tprojet& project,
                                const KeptTexts& kept, uint16_t* count, LineEnd line_break) {
  size_t max_passes = std::count(line.begin(), line.end(), '$') / 2 + kExtraFlagPasses;
  // A pass replaces the first place of each flag, so the places of one flag
  // are replaced in line order.
  std::array<size_t, kPassFlagCount> replaced{};
  return RunFlagPasses(
      line, max_passes,
      [&](size_t flag) {
        size_t place = replaced[flag]++;
        if (place < kept[flag].size() && kept[flag][place]) return *kept[flag][place];
        return ValueOf(kPassOrder[flag].flag, project, line_break);
      },
      count);
}

// When no two flags of the line share a "$", no value brings a "$", and every
// value holds a byte that no flag name has, no replacement can make or break
// another flag, so the passes come down to replacing every flag where it stands. That is one scan
// instead of one pass per repetition of a flag, which matters for long lines with many flags.
bool ReplaceFlagsAtOnce(const std::string& line, const Tprojet& project, std::string* out,
                        uint16_t* count, LineEnd line_break) {
  out->clear();
  out->reserve(line.size() + 64);  // values are mostly about as long as their flags
  *count = 0;
  size_t copied = 0;  // end of the last flag taken
  for (size_t at = line.find('$'); at != std::string::npos; at = line.find('$', at + 1)) {
    const FlagText* flag = FlagAt(line, at);
    if (flag == nullptr) continue;
    if (at < copied) return false;  // shares its "$" with the flag before it
    std::string value = ValueOf(flag->flag, project, line_break);
    if (value.find('$') != std::string::npos || IsPieceOfFlagName(value)) return false;
    out->append(line, copied, at - copied);
    *out += value;
    copied = at + flag->text.size();
    ++*count;
    at = copied - 2;  // the closing "$" may open an overlapping flag: look again there
  }
  out->append(line, copied, std::string::npos);
  return true;
}

std::string TRAITE_LIGNE(const std::string& CHAINE, uint8_t OPTION, const Tprojet& PROJET,
                         uint16_t& FLAGCNT, LineEnd line_break) {
  FLAGCNT = 0;
  // Without a "$" there is no flag: the line goes out as it came.
  if (CHAINE.find('$') == std::string::npos) return CHAINE;
  std::string result;
  if (!ReplaceFlagsAtOnce(CHAINE, PROJET, &result, &FLAGCNT, line_break)) {
    result = ReplaceFlagsByPasses(CHAINE, PROJET, &FLAGCNT, line_break);
  }
  if (IsVerboseConsole(OPTION) && FLAGCNT != 0) {
    WriteConsoleLine("-------> " + std::to_string(FLAGCNT) + " Flag(s) found !");
  }
  return result;
}

std::string CONVERT_LICENCE(const std::string& S, LineEnd line_break) {
  // Dropping the text up to the first "|" before turning "%" into line breaks
  // gives the same text, since a line break holds no "|".
  std::string_view rest = S;
  if (size_t bar = rest.find('|'); bar != std::string_view::npos) rest.remove_prefix(bar + 1);
  std::string S2;
  S2.reserve(rest.size() + 16);
  for (size_t pct; (pct = rest.find('%')) != std::string_view::npos; rest.remove_prefix(pct + 1)) {
    S2.append(rest.substr(0, pct));
    S2 += LineEndBytes(line_break);
  }
  S2.append(rest);
  return S2;
}

std::string GET_YEAR(const LocalDate& DATE) { return std::to_string(DATE.year); }

std::string GET_MONTH_NAME(const LocalDate& DATE) { return MONTH_NAME[DATE.month]; }

}  // namespace quillet
