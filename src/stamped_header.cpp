// A stamped header is found by its exact text: the description it was
// stamped with says what every byte of it was, but the date it was stamped
// on and the name of the file it went into.
#include "stamped_header.h"

#include <algorithm>
#include <optional>

#include "flags.h"

namespace quillet {
namespace {

bool IsOpenFlag(size_t flag) {
  return flag == kPassFileName || flag == kPassFileNameExt || IsDateFlag(flag);
}

// A byte that none of the description's texts holds, to stand for the
// open flags while the template is expanded; nothing when every candidate
// is taken.
std::optional<char> FreeByte(const Tprojet& desc) {
  std::string all =
      desc.PROJECT_NAME + desc.PROJECT_BRIEF + desc.PROJECT_VERSION + desc.AUTHOR + desc.LICENCE;
  for (int n = 1; n <= 4; ++n) all += desc.USERSTR[n];
  if (desc.HEADER_STRINGS) {
    for (const std::string& line : *desc.HEADER_STRINGS) all += line;
  }
  std::array<bool, 256> used{};
  for (char c : all) used[static_cast<unsigned char>(c)] = true;
  for (int c = 1; c < 32; ++c) {
    if (c != '\t' && c != '\n' && c != '\r' && !used[c]) return static_cast<char>(c);
  }
  return std::nullopt;
}

}  // namespace

// One replacement of an open flag made while expanding the template.
struct StampedHeader::OpenReplacement {
  size_t template_line;
  uint8_t flag;
  uint32_t place;  // among that flag's replacements in its template line
};

bool IsDateFlag(size_t flag) {
  return flag == kPassDate || flag == kPassMonth || flag == kPassYear;
}

namespace {

// Whether `line` is the texts of `runs` in order, with any text between two
// of them; each text between goes to `between` when given. The earliest
// place of each run leaves the most room for the rest.
bool MatchesRuns(std::string_view line, const std::vector<std::string>& runs,
                 std::vector<std::string_view>* between) {
  if (between != nullptr) between->clear();
  if (runs.size() == 1) return line == runs[0];
  const std::string& front = runs.front();
  const std::string& back = runs.back();
  if (line.size() < front.size() + back.size()) return false;
  if (!line.starts_with(front) || !line.ends_with(back)) return false;
  const std::string_view middle = line.substr(0, line.size() - back.size());
  size_t at = front.size();
  for (size_t k = 1; k + 1 < runs.size(); ++k) {
    const size_t found = middle.find(runs[k], at);
    if (found == std::string_view::npos) return false;
    if (between != nullptr) between->push_back(middle.substr(at, found - at));
    at = found + runs[k].size();
  }
  if (between != nullptr) between->push_back(middle.substr(at));
  return true;
}

bool IsNameFlag(uint8_t flag) { return flag == kPassFileName || flag == kPassFileNameExt; }

}  // namespace

bool StampedLine::Matches(std::string_view line, std::vector<std::string_view>* texts) const {
  return MatchesRuns(line, pieces, texts);
}

bool StampedLine::MatchesNamed(std::string_view line, std::string_view name, std::string_view path,
                               std::vector<std::string_view>* texts) const {
  if (std::none_of(open.begin(), open.end(), [](OpenFlag f) { return IsNameFlag(f.flag); })) {
    return Matches(line, texts);
  }
  // The names joined with the text around them: dates alone stay open. The
  // room is kept from one call to the next.
  thread_local std::vector<std::string> runs;
  runs.resize(1);
  runs[0] = pieces[0];
  for (size_t j = 0; j < open.size(); ++j) {
    if (IsNameFlag(open[j].flag)) {
      runs.back() += open[j].flag == kPassFileName ? name : path;
      runs.back() += pieces[j + 1];
    } else {
      runs.push_back(pieces[j + 1]);
    }
  }
  std::vector<std::string_view> dates;
  if (!MatchesRuns(line, runs, &dates)) return false;
  if (texts != nullptr) {
    texts->clear();
    size_t date = 0;
    for (const OpenFlag& f : open) {
      texts->push_back(!IsNameFlag(f.flag) ? dates[date++] : f.flag == kPassFileName ? name : path);
    }
  }
  return true;
}

StampedHeader::StampedHeader(const Tprojet& desc) {
  if (!desc.HEADER_STRINGS) return;
  const std::optional<char> mark = FreeByte(desc);
  if (!mark) return;  // no header made: none is looked for
  std::vector<OpenReplacement> made;
  const std::string text = ExpandMarked(desc, *mark, &made);
  CutIntoLines(text, *mark, made);
}

// The template as a marker makes it, each open flag replaced by its number
// in `made` between two `mark` bytes, the lines ended by LF.
std::string StampedHeader::ExpandMarked(const Tprojet& desc, char mark,
                                        std::vector<OpenReplacement>* made) {
  const TStringList& template_lines = *desc.HEADER_STRINGS;
  // The file's names and the dates stay open: they are never asked for.
  const std::string no_path;
  const RunDates no_dates;
  const FlagValues values{desc, no_path, no_dates};
  std::string text;
  places_.resize(template_lines.size());
  for (size_t i = 0; i < template_lines.size(); ++i) {
    const std::string& line = template_lines[i];
    std::array<uint32_t, kPassFlagCount> count{};
    const size_t max_passes = std::count(line.begin(), line.end(), '$') / 2 + kExtraFlagPasses;
    uint16_t replaced;
    text += RunFlagPasses(
        line, max_passes,
        [&](size_t flag) {
          if (!IsOpenFlag(flag)) return FlagValueNow(flag, values, LineEnd::kLf);
          made->push_back({i, static_cast<uint8_t>(flag), count[flag]++});
          return mark + std::to_string(made->size() - 1) + mark;
        },
        &replaced);
    text += '\n';
    for (size_t f = 0; f < kPassFlagCount; ++f) places_[i][f].resize(count[f]);
  }
  return text;
}

// The stamped lines of the marked text: its own text in pieces, an open
// flag between two pieces, where each flag of the template ended up.
void StampedHeader::CutIntoLines(const std::string& text, char mark,
                                 const std::vector<OpenReplacement>& made) {
  std::array<uint32_t, kPassFlagCount> occurrences{};
  StampedLine current;
  current.pieces.emplace_back();
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n') {
      lines_.push_back(std::move(current));
      current = StampedLine{};
      current.pieces.emplace_back();
    } else if (c == mark) {
      const size_t close = text.find(mark, at + 1);
      const OpenReplacement& r = made[std::stoul(text.substr(at + 1, close - at - 1))];
      current.open.push_back({r.flag, occurrences[r.flag]});
      places_[r.template_line][r.flag][r.place] = occurrences[r.flag]++;
      current.pieces.emplace_back();
      at = close;
    } else {
      current.pieces.back() += c;
      ++own_text_;
    }
  }
}

}  // namespace quillet
