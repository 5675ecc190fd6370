#include "header_pattern.h"

#include <algorithm>

#include "flag_passes.h"

namespace quillet {
namespace {

// A template line holds no line end, so a CR marks where a flag was
// replaced, and the byte after it which flag.
constexpr char kFlagMark = '\r';

// Template text and flags of one template line, as the passes read them:
// values that hold no "$" make no flag and break none.
struct Tokens {
  std::vector<std::string> pieces;         // one more than gaps
  std::vector<std::vector<uint8_t>> gaps;  // the flags of each gap
};

Tokens TokensOf(const std::string& template_line) {
  uint16_t count = 0;
  // Each pass replaces at least one flag, and each flag takes two bytes.
  std::string marked = RunFlagPasses(
      template_line, template_line.size() + 1,
      [](size_t flag) {
        return std::string{kFlagMark, static_cast<char>(flag)};
      },
      &count);
  Tokens tokens;
  tokens.pieces.emplace_back();
  bool after_flag = false;
  for (size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] != kFlagMark) {
      tokens.pieces.back() += marked[i];
      after_flag = false;
      continue;
    }
    auto flag = static_cast<uint8_t>(marked[++i]);
    if (!after_flag) {
      tokens.gaps.emplace_back();
      tokens.pieces.emplace_back();
    }
    tokens.gaps.back().push_back(flag);
    after_flag = true;
  }
  return tokens;
}

bool IsDate(uint8_t flag) { return flag == kPassDate || flag == kPassMonth || flag == kPassYear; }

// The pattern of the part of a template line from `from` to `to`: 0 is the
// line's start, gaps.size() + 1 its end, and g (1 to gaps.size()) is the
// inside of gap g - 1, which spans lines.
LinePattern Part(const Tokens& tokens, const std::vector<int>& gap_ids, size_t from, size_t to) {
  LinePattern p;
  if (from != 0) p.open_start = gap_ids[from - 1];
  if (to != tokens.gaps.size() + 1) p.open_end = gap_ids[to - 1];
  if (from == to) {  // a line all inside one gap
    p.pieces.emplace_back();
  } else {
    // Pieces `from` to `to - 1`, with the gaps between them.
    for (size_t k = from; k < to; ++k) {
      p.pieces.push_back(tokens.pieces[k]);
      if (k + 1 < to) p.gaps.push_back(gap_ids[k]);
    }
  }
  if (p.open_start != LinePattern::kClosed) p.order.push_back(p.open_start);
  p.order.insert(p.order.end(), p.gaps.begin(), p.gaps.end());
  if (p.open_end != LinePattern::kClosed) p.order.push_back(p.open_end);
  return p;
}

}  // namespace

bool LinePattern::Matches(std::string_view line) const {
  const bool anchored_start = open_start == kClosed;
  const bool anchored_end = open_end == kClosed;
  if (pieces.size() == 1 && anchored_start && anchored_end) return line == pieces[0];
  size_t first = 0;
  size_t last = pieces.size();
  size_t pos = 0;
  if (anchored_start) {
    if (!line.starts_with(pieces[0])) return false;
    pos = pieces[0].size();
    first = 1;
  }
  if (anchored_end) --last;
  // Each piece at its first place after the one before leaves the most room
  // for those after it.
  for (size_t i = first; i < last; ++i) {
    size_t at = line.find(pieces[i], pos);
    if (at == std::string_view::npos) return false;
    pos = at + pieces[i].size();
  }
  if (!anchored_end) return true;
  const std::string& tail = pieces.back();
  return line.size() >= pos + tail.size() && line.ends_with(tail);
}

bool LinePattern::Place(std::string_view line, const std::vector<FlagGap>& all,
                        std::vector<std::pair<size_t, size_t>>* spans,
                        std::vector<size_t>* places) const {
  const size_t n = pieces.size();
  // The last place of each piece that leaves room for those after it, then
  // the place taken.
  places->resize(2 * n);
  size_t* latest = places->data();
  size_t* at = latest + n;
  size_t limit = line.size();
  for (size_t i = n; i-- > 0;) {
    const size_t size = pieces[i].size();
    if (limit < size) return false;
    latest[i] =
        (i + 1 == n && open_end == kClosed) ? limit - size : line.rfind(pieces[i], limit - size);
    if (latest[i] == std::string_view::npos) return false;
    limit = latest[i];
  }
  for (size_t i = 0; i < n; ++i) {
    const int gap_before = i == 0 ? open_start : gaps[i - 1];
    const size_t from = i == 0 ? 0 : at[i - 1] + pieces[i - 1].size();
    if (gap_before == kClosed) {
      at[i] = 0;
    } else if (i + 1 == n && open_end == kClosed) {
      at[i] = latest[i];  // the line ends with it
    } else {
      at[i] =
          all[static_cast<size_t>(gap_before)].holds_date ? line.find(pieces[i], from) : latest[i];
    }
  }
  spans->clear();
  if (open_start != kClosed) spans->emplace_back(0, at[0]);
  for (size_t i = 1; i < n; ++i) spans->emplace_back(at[i - 1] + pieces[i - 1].size(), at[i]);
  if (open_end != kClosed) spans->emplace_back(at[n - 1] + pieces[n - 1].size(), line.size());
  return true;
}

HeaderPattern::HeaderPattern(const TStringList& template_lines) {
  const int n = static_cast<int>(template_lines.size());
  std::vector<Tokens> tokens;
  for (const std::string& line : template_lines) {
    tokens.push_back(TokensOf(line));
    std::vector<int> ids;
    for (const std::vector<uint8_t>& flags : tokens.back().gaps) {
      FlagGap gap{flags};
      gap.spans_lines = std::find(flags.begin(), flags.end(), kPassLicence) != flags.end();
      gap.holds_date = std::any_of(flags.begin(), flags.end(), IsDate);
      ids.push_back(static_cast<int>(gaps_.size()));
      gaps_.push_back(std::move(gap));
    }
    lines_.push_back(std::move(ids));
    for (const std::string& piece : tokens.back().pieces) template_text_ += piece.size();
    pieces_.push_back(tokens.back().pieces);
  }
  // One state for the start of each line, one for the end, one for the
  // inside of each gap that spans lines.
  std::vector<int> inside(gaps_.size(), -1);
  int states = n + 1;
  for (size_t g = 0; g < gaps_.size(); ++g) {
    if (gaps_[g].spans_lines) inside[g] = states++;
  }
  steps_.resize(static_cast<size_t>(states));
  for (int i = 0; i < n; ++i) {
    const Tokens& t = tokens[static_cast<size_t>(i)];
    const std::vector<int>& ids = lines_[static_cast<size_t>(i)];
    const size_t end = t.gaps.size() + 1;
    // Where a line of this template line may begin: at its start, or inside
    // one of its gaps that span lines; and where it may end.
    std::vector<size_t> places = {0};
    for (size_t g = 0; g < t.gaps.size(); ++g) {
      if (gaps_[static_cast<size_t>(ids[g])].spans_lines) places.push_back(g + 1);
    }
    for (size_t from : places) {
      std::vector<Step>& out =
          steps_[static_cast<size_t>(from == 0 ? i : inside[static_cast<size_t>(ids[from - 1])])];
      out.push_back({Part(t, ids, from, end), i + 1});
      for (size_t to : places) {
        if (to != 0 && to >= from) {
          out.push_back({Part(t, ids, from, to), inside[static_cast<size_t>(ids[to - 1])]});
        }
      }
    }
  }
}

HeaderSearch::HeaderSearch(const HeaderPattern& pattern, uint64_t first_line)
    : pattern_(&pattern),
      starts_(static_cast<size_t>(pattern.StateCount()), kNone),
      next_(starts_.size(), kNone),
      line_(first_line) {}

void HeaderSearch::Feed(std::string_view line) {
  // A header may start at this line while none has been found.
  if (!found_ && starts_[0] == kNone) starts_[0] = line_;
  std::fill(next_.begin(), next_.end(), kNone);
  for (size_t state = 0; state < starts_.size(); ++state) {
    const uint64_t start = starts_[state];
    if (start == kNone) continue;
    for (const HeaderPattern::Step& step : pattern_->StepsFrom(static_cast<int>(state))) {
      uint64_t& to = next_[static_cast<size_t>(step.to)];
      // A run that started earlier in the same state ends as this one would.
      if (start < to && step.pattern.Matches(line)) to = start;
    }
  }
  uint64_t& ended = next_[static_cast<size_t>(pattern_->End())];
  if (ended != kNone) {
    // The first end of a start is its shortest header.
    if (!found_ || ended < found_->first) found_ = Found{ended, line_};
    ended = kNone;
  }
  for (uint64_t& start : next_) {
    if (found_ && start >= found_->first) start = kNone;
    // A run that would take more lines than any header can is none.
    if (most_lines_ != 0 && start != kNone && line_ + 1 - start >= most_lines_) start = kNone;
  }
  starts_.swap(next_);
  ++line_;
}

void HeaderSearch::Barrier() {
  std::fill(starts_.begin(), starts_.end(), kNone);
  ++line_;
}

void HeaderSearch::Forget(uint64_t index) {
  for (uint64_t& start : starts_) {
    if (start <= index) start = kNone;
  }
}

uint64_t HeaderSearch::EarliestStart() const {
  uint64_t earliest = found_ ? found_->first : line_;
  for (uint64_t start : starts_) earliest = std::min(earliest, start);
  return earliest;
}

std::optional<HeaderSearch::Found> HeaderSearch::Decided() const {
  if (!found_) return std::nullopt;
  for (uint64_t start : starts_) {
    if (start != kNone) return std::nullopt;
  }
  return found_;
}

namespace {

// Which step each line of a header took, from the start to the end: one way
// the template made these lines.
std::vector<const LinePattern*> PathOf(const HeaderPattern& pattern,
                                       const std::vector<ReadLine>& lines) {
  // For each line and state reached, the state before and its step there,
  // in four bytes: a header of many lines and states stays small.
  struct Came {
    uint16_t from;
    uint16_t step;
  };
  const auto states = static_cast<size_t>(pattern.StateCount());
  std::vector<Came> came((lines.size() + 1) * states);
  std::vector<uint8_t> here(states, 0);
  std::vector<uint8_t> there(states);
  here[0] = 1;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::fill(there.begin(), there.end(), 0);
    for (size_t s = 0; s < states; ++s) {
      if (!here[s]) continue;
      const std::vector<HeaderPattern::Step>& steps = pattern.StepsFrom(static_cast<int>(s));
      for (size_t j = 0; j < steps.size(); ++j) {
        auto to = static_cast<size_t>(steps[j].to);
        if (there[to] != 0 || !steps[j].pattern.Matches(lines[k].text)) continue;
        there[to] = 1;
        came[(k + 1) * states + to] = {static_cast<uint16_t>(s), static_cast<uint16_t>(j)};
      }
    }
    here.swap(there);
  }
  std::vector<const LinePattern*> path(lines.size());
  auto state = static_cast<size_t>(pattern.End());
  if (here[state] == 0) return {};
  for (size_t k = lines.size(); k > 0; --k) {
    const Came& step = came[k * states + state];
    path[k - 1] = &pattern.StepsFrom(step.from)[step.step].pattern;
    state = step.from;
  }
  return path;
}

}  // namespace

std::optional<std::vector<std::string>> GapTexts(const HeaderPattern& pattern,
                                                 const std::vector<ReadLine>& lines) {
  std::vector<const LinePattern*> path = PathOf(pattern, lines);
  if (path.empty()) return std::nullopt;
  const std::vector<FlagGap>& gaps = pattern.gaps();
  std::vector<std::string> texts(gaps.size());
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<size_t> places;
  for (size_t k = 0; k < lines.size(); ++k) {
    const LinePattern& p = *path[k];
    const std::string_view line = lines[k].text;
    if (!p.Place(line, gaps, &spans, &places)) return std::nullopt;
    const std::vector<int>& order = p.order;
    for (size_t j = 0; j < order.size() && j < spans.size(); ++j) {
      std::string& text = texts[static_cast<size_t>(order[j])];
      text.append(line.substr(spans[j].first, spans[j].second - spans[j].first));
      if (order[j] == p.open_end && j + 1 == order.size()) text += LineEndBytes(lines[k].end);
    }
  }
  return texts;
}

}  // namespace quillet
