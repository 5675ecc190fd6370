// Refreshing a header stamped earlier, in a file without a header marker:
// the lines that may belong to it are held until the search tells; the
// others are written as they come.
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "file_completion.h"
#include "flag_passes.h"
#include "flags.h"
#include "gest_project.h"
#include "header_pattern.h"
#include "header_refresh.h"

namespace quillet {
namespace {

// Lines held while they may belong to a header, at the most, in bytes: a
// longer header is not found, and a file without one costs little memory.
constexpr size_t kMostHeld = size_t{1} << 20;
// What holding one line costs beyond its bytes.
constexpr size_t kLineCost = 32;
constexpr uint64_t kAllLines = UINT64_MAX;

struct HeldLine {
  std::string text;
  LineEnd end;
  uint64_t source_end;  // bytes of the source up to the end of the line
};

// The line ends inside a kept text that spans lines, made as the header's.
std::string WithLineEnds(std::string_view text, LineEnd each) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += LineEndBytes(each);
  }
  return out;
}

// The line end every line of a header up to date at the start of `ahead`
// has; kNone when it cannot be told.
LineEnd EachFor(LineEnds mode, std::string_view ahead) {
  switch (mode) {
    case LineEnds::kCrLf: return LineEnd::kCrLf;
    case LineEnds::kLf: return LineEnd::kLf;
    case LineEnds::kKeep: break;
  }
  size_t end = ahead.find_first_of("\r\n");
  if (end == std::string_view::npos) return LineEnd::kNone;
  if (ahead[end] == '\n') return LineEnd::kLf;
  if (end + 1 == ahead.size()) return LineEnd::kNone;  // a CR LF may go on past the buffer
  return ahead[end + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

// Bytes cut into lines, each with its line end.
std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.emplace_back(bytes.substr(start, i + 1 - start));
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

class Refresh {
 public:
  explicit Refresh(const FileJob& job) : job_(job), search_(job.refresh->pattern()) {
    search_.SetMostLines(MostLines());
  }
  bool Run();

 private:
  bool SkipLinesNoHeaderStarts();
  void Hold(std::string* line, LineEnd end);
  void WriteHeldBefore(uint64_t index);
  void Feed(const std::string& line);
  // Whether a header was found and the search is over, or the run found is
  // none and the search goes on after its first line.
  enum class Outcome { kEnded, kSearchOn };
  Outcome Finish(const HeaderSearch::Found& found, bool more);
  void SearchAgainAfter(uint64_t first);
  uint64_t MostLines() const;
  bool WriteHeader(size_t count, bool more);
  bool MarkerAhead();
  bool LicenceFits(const std::vector<std::string>& gaps, LineEnd each) const;
  OutputEnds EndsOf(size_t count) const;
  struct GapsNow {
    bool one_as_now = false;  // a gap holds its flags' values now
    bool all_as_now = true;   // every gap without a date does
    bool any_value = false;   // a gap has values that tell
  };
  GapsNow CompareGaps(const std::vector<std::string>& gaps, LineEnd each) const;
  bool EndsAsNow(size_t count, const OutputEnds& ends) const;
  size_t RunHolding(const std::vector<std::string>& now, size_t count);
  void WriteMatchingLines(const std::vector<std::string>& was, const std::vector<std::string>& now);
  std::string ExpandTemplate(const std::vector<std::string>& gaps, const OutputEnds& ends,
                             std::vector<uint16_t>* counts) const;

  const FileJob& job_;
  HeaderSearch search_;
  std::deque<HeldLine> held_;
  uint64_t first_held_ = 0;  // the index of the first line held, or of the next line read
  size_t held_bytes_ = 0;
  bool marker_looked_for_ = false;
  bool marker_ahead_ = false;
};

bool Refresh::Run() {
  std::string line;
  LineEnd end;
  for (uint64_t index = 0;; ++index) {
    // Where a header may start at the next line, one up to date is told by
    // its bytes: the file is then written as without refreshing, and the
    // search is over. With -v, the search tells it on the console.
    if (held_.empty() && search_.EarliestStart() == index) {
      if (!IsVerboseConsole(job_.options)) {
        std::string_view ahead = job_.in.Peek();
        if (job_.refresh->StartsUpToDate(ahead, EachFor(job_.mode, ahead), PROJECTDESC.FILENAME)) {
          return true;
        }
      }
      if (SkipLinesNoHeaderStarts()) {
        // The lines skipped count as one that no header holds.
        search_.Barrier();
        first_held_ = index + 1;
        continue;
      }
    }
    if (!job_.in.Next(&line, &end)) break;
    if (line.find(kHeaderMarker) != std::string::npos) {
      // A file with a marker is stamped as it says, not refreshed.
      WriteHeldBefore(kAllLines);
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
      return true;
    }
    Feed(line);
    if (held_.empty() && search_.EarliestStart() > index) {
      // No header can hold this line: it goes as it is.
      first_held_ = index + 1;
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
      continue;
    }
    Hold(&line, end);
    // Runs that started first end first; once a header is decided, the
    // lines held are its own and those after it, which Finish writes.
    while (held_bytes_ > kMostHeld && !search_.Decided()) {
      search_.Forget(first_held_);
      WriteHeldBefore(search_.EarliestStart());
    }
    while (auto found = search_.Decided()) {
      if (Finish(*found, true) == Outcome::kEnded) return true;
    }
    WriteHeldBefore(search_.EarliestStart());
  }
  while (auto found = search_.AtEnd()) {
    if (Finish(*found, false) == Outcome::kEnded) return false;
  }
  WriteHeldBefore(kAllLines);
  return false;
}

// A line with an include marker is no header's.
void Refresh::Feed(const std::string& line) {
  if (line.find(kExternMarker) != std::string::npos) {
    search_.Barrier();
  } else {
    search_.Feed(line);
  }
}

// The run found at line `first` is no header: the search starts again at
// the line after it, over the lines held.
void Refresh::SearchAgainAfter(uint64_t first) {
  WriteHeldBefore(first + 1);
  search_ = HeaderSearch(job_.refresh->pattern(), first_held_);
  search_.SetMostLines(MostLines());
  for (const HeldLine& line : held_) Feed(line.text);
}

// The most lines a header may take: the template's, and for each licence
// in it the lines of today's licence and two more, as an older licence may
// have had. A longer run would take code for a licence.
uint64_t Refresh::MostLines() const {
  const HeaderPattern& pattern = job_.refresh->pattern();
  const uint64_t licence_lines =
      LinesOf(FlagValueNow(kPassLicence, PROJECTDESC, LineEnd::kLf)).size() + 2;
  uint64_t lines = pattern.LineCount();
  for (const FlagGap& gap : pattern.gaps()) {
    if (gap.spans_lines) lines += licence_lines;
  }
  return lines;
}

// Lines that start no header and hold no "$" (no marker, no flag) are
// written as they are, straight from the read buffer, as without
// refreshing: a file without a header costs little more than its read.
bool Refresh::SkipLinesNoHeaderStarts() {
  const std::string& opening = job_.refresh->pattern().PiecesOfLine(0)[0];
  if (opening.empty()) return false;
  const LineEnd copied = CopiedEndFor(job_.mode);
  bool any = false;
  for (std::string_view lines; !(lines = job_.in.TakeLinesWithout('$', opening)).empty();) {
    job_.out.WriteLines(lines, copied);
    job_.out.MarkSource(job_.in.Consumed());
    any = true;
  }
  return any;
}

void Refresh::Hold(std::string* line, LineEnd end) {
  held_bytes_ += line->size() + kLineCost;
  held_.push_back({std::move(*line), end, job_.in.Consumed()});
}

// The lines held before line `index` are no header's: written as they are.
void Refresh::WriteHeldBefore(uint64_t index) {
  for (; !held_.empty() && first_held_ < index; ++first_held_) {
    const HeldLine& front = held_.front();
    WriteLineWithFlags(job_, front.text, front.end);
    job_.out.MarkSource(front.source_end);
    held_bytes_ -= front.text.size() + kLineCost;
    held_.pop_front();
  }
}

Refresh::Outcome Refresh::Finish(const HeaderSearch::Found& found, bool more) {
  WriteHeldBefore(found.first);
  if (!WriteHeader(static_cast<size_t>(found.last - found.first + 1), more)) {
    SearchAgainAfter(found.first);
    return Outcome::kSearchOn;
  }
  WriteHeldBefore(kAllLines);
  return Outcome::kEnded;
}

// A marker in the lines not read yet: the file is stamped, not refreshed.
// The rest of the file is read ahead once at most.
bool Refresh::MarkerAhead() {
  if (!marker_looked_for_) {
    marker_ahead_ = job_.in.RestHolds(kHeaderMarker);
    marker_looked_for_ = true;
  }
  return marker_ahead_;
}

// Whether each gap that spans lines holds no more lines than a licence of
// now could, one or two more; and a header that starts with the licence,
// whose first line nothing else tells, holds the licence of now.
bool Refresh::LicenceFits(const std::vector<std::string>& gaps, LineEnd each) const {
  const HeaderPattern& pattern = job_.refresh->pattern();
  const std::string licence = FlagValueNow(kPassLicence, PROJECTDESC, LineEnd::kLf);
  const size_t most_breaks = LinesOf(licence).size() + 1;
  for (size_t g = 0; g < gaps.size(); ++g) {
    if (!pattern.gaps()[g].spans_lines) continue;
    if (LinesOf(gaps[g]).size() > most_breaks + 1) return false;
  }
  const std::vector<int>& first_gaps = pattern.GapsOfLine(0);
  if (pattern.PiecesOfLine(0)[0].empty() && !first_gaps.empty()) {
    const auto g = static_cast<size_t>(first_gaps[0]);
    if (pattern.gaps()[g].spans_lines &&
        WithLineEnds(gaps[g], each) != FlagValueNow(kPassLicence, PROJECTDESC, each)) {
      return false;
    }
  }
  return true;
}

// The first `count` lines held are the run found. It is the header unless
// none of its values is one of today's (an ordinary comment shaped like the
// template) or its licence spans more lines than one of today's could (the
// text after an old header, or code): false then. A marker ahead, when more
// lines follow, leaves it as it is.
bool Refresh::WriteHeader(size_t count, bool more) {
  std::vector<ReadLine> lines;
  for (size_t i = 0; i < count; ++i) lines.push_back({held_[i].text, held_[i].end});
  auto gaps = GapTexts(job_.refresh->pattern(), lines);
  if (!gaps) return false;
  OutputEnds ends = EndsOf(count);
  const GapsNow compared = CompareGaps(*gaps, ends.each);
  if (compared.any_value && !compared.one_as_now) return false;
  if (!LicenceFits(*gaps, ends.each)) return false;
  if (more && MarkerAhead()) return true;
  const bool verbose = IsVerboseConsole(job_.options);
  if (!verbose && compared.all_as_now && EndsAsNow(count, ends)) {
    // Up to date: its lines go as they are.
    WriteHeldBefore(first_held_ + count);
    return true;
  }
  std::vector<uint16_t> counts;
  std::vector<std::string> now = LinesOf(ExpandTemplate(*gaps, ends, &counts));
  const size_t held = RunHolding(now, count);
  if (held != count && held_[held - 1].end != held_[count - 1].end) {
    // The header now ends on another line, which may end the file.
    count = held;
    ends = EndsOf(count);
    counts.clear();
    now = LinesOf(ExpandTemplate(*gaps, ends, &counts));
  }
  count = held;
  std::vector<std::string> was;
  for (size_t i = 0; i < count; ++i) {
    was.push_back(held_[i].text + std::string(LineEndBytes(held_[i].end)));
  }
  if (verbose) {
    WriteConsoleLine(was == now ? "-------> Header up to date !" : "-------> Header refreshed !");
    for (uint16_t flags : counts) {
      if (flags != 0) WriteConsoleLine("-------> " + std::to_string(flags) + " Flag(s) found !");
    }
  }
  WriteMatchingLines(was, now);
  for (size_t i = 0; i < count; ++i) {
    held_bytes_ -= held_.front().text.size() + kLineCost;
    held_.pop_front();
    ++first_held_;
  }
  return true;
}

// How the lines written for the first `count` lines held end. With Keep, as
// the header's first line; a header that ends the file without a line end
// ends so too.
OutputEnds Refresh::EndsOf(size_t count) const {
  const LineEnd first = held_[0].end != LineEnd::kNone ? held_[0].end : job_.in.FirstLineEnd();
  return EndsFor(job_.mode, held_[count - 1].end == LineEnd::kNone ? LineEnd::kNone : first, first);
}

// Which gaps without a date hold their flags' values now. A header whose
// lines end as the mode says and whose gaps all do is up to date: most
// headers of a run, told without expanding the template.
Refresh::GapsNow Refresh::CompareGaps(const std::vector<std::string>& gaps, LineEnd each) const {
  const std::vector<FlagGap>& all = job_.refresh->pattern().gaps();
  GapsNow compared;
  std::string values;
  for (size_t g = 0; g < all.size(); ++g) {
    if (all[g].holds_date) continue;
    values.clear();
    bool plain = true;  // the values go in where their flags stand
    for (uint8_t flag : all[g].flags) {
      std::string value = FlagValueNow(flag, PROJECTDESC, each);
      plain = plain && ValueStaysAsIs(value);
      values += value;
    }
    const bool as_now =
        plain && (all[g].spans_lines ? WithLineEnds(gaps[g], each) : gaps[g]) == values;
    compared.all_as_now = compared.all_as_now && as_now;
    // An empty value is found in any line: it tells nothing.
    if (!plain || values.empty()) continue;
    compared.any_value = true;
    compared.one_as_now = compared.one_as_now || as_now;
  }
  return compared;
}

bool Refresh::EndsAsNow(size_t count, const OutputEnds& ends) const {
  for (size_t i = 0; i < count; ++i) {
    if (held_[i].end != (i + 1 == count ? ends.last : ends.each)) return false;
  }
  return true;
}

// The new header may be longer than the shortest run found, which ends at
// the first line the template's next text matches: the lines after the run
// that the new header has in the same places belong to it, so that a
// licence at the template's end is not written again below itself.
size_t Refresh::RunHolding(const std::vector<std::string>& now, size_t count) {
  size_t run = count;
  std::string line;
  LineEnd end;
  for (; run < now.size(); ++run) {
    if (held_.size() == run) {
      if (!job_.in.Next(&line, &end)) break;
      Hold(&line, end);
    }
    // Line ends aside: the mode may make them anew.
    const std::string& text = held_[run].text;
    std::string_view want = now[run];
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.remove_suffix(1);
    if (want != text) break;
  }
  return run;
}

// Writes the new header lines in place of the old, each line that stays
// the same marked as standing for its old self, so that a comparison shows
// only the lines between that change.
void Refresh::WriteMatchingLines(const std::vector<std::string>& was,
                                 const std::vector<std::string>& now) {
  if (was.size() == now.size()) {
    // Line for line: a comparison shows only the lines that change.
    for (size_t i = 0; i < now.size(); ++i) {
      job_.out.WriteLine(now[i], LineEnd::kNone);
      job_.out.MarkSource(held_[i].source_end);
    }
    return;
  }
  size_t same_first = 0;
  while (same_first < was.size() && same_first < now.size() && was[same_first] == now[same_first]) {
    ++same_first;
  }
  size_t same_last = 0;
  while (same_last < was.size() - same_first && same_last < now.size() - same_first &&
         was[was.size() - 1 - same_last] == now[now.size() - 1 - same_last]) {
    ++same_last;
  }
  for (size_t i = 0; i < now.size(); ++i) {
    job_.out.WriteLine(now[i], LineEnd::kNone);
    // The lines before and after the change each stand for their old line;
    // those between for the old lines between, when there are any; else
    // they go with the next piece.
    if (i < same_first) {
      job_.out.MarkSource(held_[i].source_end);
    } else if (i + same_last >= now.size()) {
      job_.out.MarkSource(held_[was.size() - (now.size() - i)].source_end);
    } else if (i + same_last + 1 == now.size() && was.size() - same_last > same_first) {
      job_.out.MarkSource(held_[was.size() - same_last - 1].source_end);
    }
  }
}

// The template as a marker would expand it now, but for the gaps that hold
// a date: they keep the text found, all of it given to their first flag.
std::string Refresh::ExpandTemplate(const std::vector<std::string>& gaps, const OutputEnds& ends,
                                    std::vector<uint16_t>* counts) const {
  const HeaderPattern& pattern = job_.refresh->pattern();
  const TStringList& lines = *PROJECTDESC.HEADER_STRINGS;
  std::string header;
  for (size_t i = 0; i < lines.size(); ++i) {
    KeptTexts kept;
    for (int g : pattern.GapsOfLine(i)) {
      const FlagGap& gap = pattern.gaps()[static_cast<size_t>(g)];
      for (size_t k = 0; k < gap.flags.size(); ++k) {
        std::optional<std::string> text;
        if (gap.holds_date)
          text = k == 0 ? WithLineEnds(gaps[static_cast<size_t>(g)], ends.each) : "";
        kept[gap.flags[k]].push_back(std::move(text));
      }
    }
    uint16_t flags = 0;
    header += ReplaceFlagsKeeping(lines[i], PROJECTDESC, kept, &flags, ends.each);
    header += LineEndBytes(i + 1 == lines.size() ? ends.last : ends.each);
    counts->push_back(flags);
  }
  return header;
}

}  // namespace

bool WriteRefreshingHeader(const FileJob& job) {
  // An empty template leaves no header to find.
  if (job.refresh->pattern().LineCount() == 0) return true;
  return Refresh(job).Run();
}

bool HeaderRefresh::StartsUpToDate(std::string_view bytes, LineEnd each,
                                   const std::string& path) const {
  if (each == LineEnd::kNone) return false;
  const std::vector<Token>& tokens = TokensFor(each);
  if (tokens.empty()) return false;
  size_t at = 0;
  for (size_t t = 0; t < tokens.size(); ++t) {
    std::string_view expected;
    std::string name;
    switch (tokens[t].kind) {
      case Token::Kind::kText: expected = tokens[t].text; break;
      case Token::Kind::kFileName:
        name = FileNamePart(path);
        expected = name;
        break;
      case Token::Kind::kFileNameExt: expected = path; break;
      case Token::Kind::kDate: {
        // As the search places it: a date ends where the template text after
        // it is first found in its line, or, when that text ends the line,
        // where the line ends with it.
        const std::string& after = tokens[t].text;
        const size_t line_end = bytes.find_first_of("\r\n", at);
        if (line_end == std::string_view::npos) return false;
        const std::string_view line = bytes.substr(at, line_end - at);
        size_t found;
        if (tokens[t].ends_line) {
          if (!line.ends_with(after)) return false;
          found = line.size() - after.size();
        } else {
          found = line.find(after);
          if (found == std::string_view::npos) return false;
        }
        at += found;
        continue;
      }
    }
    if (tokens[t].kind != Token::Kind::kText && !ValueStaysAsIs(expected)) return false;
    if (bytes.substr(at, expected.size()) != expected) return false;
    at += expected.size();
  }
  // A lone CR ends a line only where no LF follows it.
  if (each == LineEnd::kCr) {
    if (bytes.substr(0, at + 1).find("\r\n") != std::string_view::npos) return false;
    if (at == bytes.size()) return false;  // the byte after the header is yet to come
  }
  return true;
}

const std::vector<HeaderRefresh::Token>& HeaderRefresh::TokensFor(LineEnd each) const {
  std::optional<std::vector<Token>>& tokens = tokens_[static_cast<size_t>(each)];
  if (!tokens) tokens = MakeTokens(each);
  return *tokens;
}

// The template expanded with the values of now, the file's names and the
// dates left open.
std::vector<HeaderRefresh::Token> HeaderRefresh::MakeTokens(LineEnd each) const {
  std::vector<Token> tokens;
  auto text = [&tokens](std::string_view bytes) {
    if (bytes.empty()) return;
    if (tokens.empty() || tokens.back().kind != Token::Kind::kText) {
      tokens.push_back({Token::Kind::kText, ""});
    }
    tokens.back().text += bytes;
  };
  for (size_t i = 0; i < pattern_.LineCount(); ++i) {
    const std::vector<std::string>& pieces = pattern_.PiecesOfLine(i);
    const std::vector<int>& gaps = pattern_.GapsOfLine(i);
    text(pieces[0]);
    for (size_t k = 0; k < gaps.size(); ++k) {
      const FlagGap& gap = pattern_.gaps()[static_cast<size_t>(gaps[k])];
      const uint8_t first = gap.flags[0];
      if (gap.flags.size() == 1 && first == kPassFileName) {
        tokens.push_back({Token::Kind::kFileName, ""});
      } else if (gap.flags.size() == 1 && first == kPassFileNameExt) {
        tokens.push_back({Token::Kind::kFileNameExt, ""});
      } else if (gap.flags.size() == 1 && gap.holds_date) {
        tokens.push_back({Token::Kind::kDate, pieces[k + 1], k + 1 == gaps.size()});
      } else {
        for (uint8_t flag : gap.flags) {
          std::string value = FlagValueNow(flag, PROJECTDESC, each);
          const bool per_file = flag == kPassFileName || flag == kPassFileNameExt;
          if (per_file || gap.holds_date || !ValueStaysAsIs(value)) return {};
          text(value);
        }
      }
      text(pieces[k + 1]);
    }
    text(LineEndBytes(each));
  }
  // A date is told by the template text after it, or by the line's end.
  for (const Token& token : tokens) {
    if (token.kind == Token::Kind::kDate && token.text.empty() && !token.ends_line) return {};
  }
  return tokens;
}

}  // namespace quillet
