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

// One replacement of an open flag made while expanding the template.
struct OpenReplacement {
  size_t template_line;
  uint8_t flag;
  uint32_t place;  // among that flag's replacements in its template line
};

}  // namespace

bool IsDateFlag(size_t flag) {
  return flag == kPassDate || flag == kPassMonth || flag == kPassYear;
}

bool StampedLine::Matches(std::string_view line, std::vector<std::string_view>* texts) const {
  if (open.empty()) return line == pieces[0];
  const std::string& front = pieces.front();
  const std::string& back = pieces.back();
  if (line.size() < front.size() + back.size()) return false;
  if (!line.starts_with(front) || !line.ends_with(back)) return false;
  const std::string_view middle = line.substr(0, line.size() - back.size());
  if (texts != nullptr) texts->clear();
  size_t at = front.size();
  // The earliest place of each piece leaves the most room for the rest.
  for (size_t k = 1; k + 1 < pieces.size(); ++k) {
    const size_t found = middle.find(pieces[k], at);
    if (found == std::string_view::npos) return false;
    if (texts != nullptr) texts->push_back(middle.substr(at, found - at));
    at = found + pieces[k].size();
  }
  if (texts != nullptr) texts->push_back(middle.substr(at));
  return true;
}

StampedHeader::StampedHeader(const Tprojet& desc) {
  if (!desc.HEADER_STRINGS) return;
  const std::optional<char> mark = FreeByte(desc);
  if (!mark) return;  // no header made: none is looked for
  const TStringList& template_lines = *desc.HEADER_STRINGS;
  std::vector<OpenReplacement> made;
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
          if (!IsOpenFlag(flag)) return FlagValueNow(flag, desc, LineEnd::kLf);
          made.push_back({i, static_cast<uint8_t>(flag), count[flag]++});
          return *mark + std::to_string(made.size() - 1) + *mark;
        },
        &replaced);
    text += '\n';
    for (size_t f = 0; f < kPassFlagCount; ++f) places_[i][f].resize(count[f]);
  }
  std::array<uint32_t, kPassFlagCount> occurrences{};
  StampedLine current;
  current.pieces.emplace_back();
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n') {
      lines_.push_back(std::move(current));
      current = StampedLine{};
      current.pieces.emplace_back();
    } else if (c == *mark) {
      const size_t close = text.find(*mark, at + 1);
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
