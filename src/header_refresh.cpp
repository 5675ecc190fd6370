// Refreshing a header stamped earlier, in a file without a header marker:
// the lines that may belong to it are held until the search tells; the
// others are written as they come.
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "file_completion.h"
#include "flags.h"
#include "gest_project.h"
#include "header_pattern.h"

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

class Refresh {
 public:
  explicit Refresh(const FileJob& job) : job_(job), search_(*job.refresh) {}
  bool Run();

 private:
  void Hold(std::string* line, LineEnd end);
  void WriteHeldBefore(uint64_t index);
  bool Finish(const HeaderSearch::Found& found, bool more);
  void WriteHeader(size_t count);
  void WriteMatchingLines(const std::vector<std::string>& was, const std::vector<std::string>& now);
  std::vector<std::string> ExpandTemplate(const std::vector<std::optional<std::string>>& kept,
                                          LineEnd each, std::vector<uint16_t>* counts) const;

  const FileJob& job_;
  HeaderSearch search_;
  std::deque<HeldLine> held_;
  uint64_t first_held_ = 0;  // the index of the first line held, or of the next line read
  size_t held_bytes_ = 0;
};

bool Refresh::Run() {
  std::string line;
  LineEnd end;
  for (uint64_t index = 0; job_.in.Next(&line, &end); ++index) {
    if (line.find(kHeaderMarker) != std::string::npos) {
      // A file with a marker is stamped as it says, not refreshed.
      WriteHeldBefore(kAllLines);
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
      return true;
    }
    if (line.find(kExternMarker) != std::string::npos) {
      search_.Barrier();
    } else {
      search_.Feed(line);
    }
    if (held_.empty() && search_.EarliestStart() > index) {
      // No header can hold this line: it goes as it is.
      first_held_ = index + 1;
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
      continue;
    }
    Hold(&line, end);
    while (held_bytes_ > kMostHeld) {
      search_.Forget(first_held_);
      WriteHeldBefore(search_.EarliestStart());
    }
    if (auto found = search_.Decided()) return Finish(*found, true);
    WriteHeldBefore(search_.EarliestStart());
  }
  if (auto found = search_.AtEnd()) return Finish(*found, false);
  WriteHeldBefore(kAllLines);
  return false;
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

bool Refresh::Finish(const HeaderSearch::Found& found, bool more) {
  WriteHeldBefore(found.first);
  // A marker further on: the file is stamped, not refreshed.
  if (more && job_.in.RestHolds(kHeaderMarker)) {
    WriteHeldBefore(kAllLines);
    return true;
  }
  WriteHeader(static_cast<size_t>(found.last - found.first + 1));
  WriteHeldBefore(kAllLines);
  return more;
}

// The first `count` lines held are the header found.
void Refresh::WriteHeader(size_t count) {
  std::vector<ReadLine> lines;
  for (size_t i = 0; i < count; ++i) lines.push_back({held_[i].text, held_[i].end});
  auto dates = DateGapTexts(*job_.refresh, lines);
  if (!dates) return;  // not the template's after all: written as they are
  // A header that ends the file without a line end ends as a marker line would.
  const LineEnd last_read = held_[count - 1].end;
  const OutputEnds ends = EndsFor(job_.mode, last_read == LineEnd::kNone ? last_read : held_[0].end,
                                  job_.in.FirstLineEnd());
  std::vector<uint16_t> counts;
  std::vector<std::string> header = ExpandTemplate(*dates, ends.each, &counts);
  std::vector<std::string> was;
  for (size_t i = 0; i < count; ++i)
    was.push_back(held_[i].text + std::string(LineEndBytes(held_[i].end)));
  for (size_t i = 0; i < header.size(); ++i) {
    header[i] += LineEndBytes(i + 1 == header.size() ? ends.last : ends.each);
  }
  if (IsVerboseConsole(job_.options)) {
    WriteConsoleLine(was == header ? "-------> Header up to date !"
                                   : "-------> Header refreshed !");
    for (uint16_t flags : counts) {
      if (flags != 0) WriteConsoleLine("-------> " + std::to_string(flags) + " Flag(s) found !");
    }
  }
  WriteMatchingLines(was, header);
  for (size_t i = 0; i < count; ++i) {
    held_bytes_ -= held_.front().text.size() + kLineCost;
    held_.pop_front();
    ++first_held_;
  }
}

// Writes the new header lines in place of the old, each line that stays
// the same marked as standing for its old self, so that a comparison shows
// only the lines between that change.
void Refresh::WriteMatchingLines(const std::vector<std::string>& was,
                                 const std::vector<std::string>& now) {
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
std::vector<std::string> Refresh::ExpandTemplate(
    const std::vector<std::optional<std::string>>& dates, LineEnd each,
    std::vector<uint16_t>* counts) const {
  const HeaderPattern& pattern = *job_.refresh;
  const TStringList& lines = *PROJECTDESC.HEADER_STRINGS;
  std::vector<std::string> header;
  for (size_t i = 0; i < lines.size(); ++i) {
    KeptTexts kept;
    for (int g : pattern.GapsOfLine(i)) {
      const FlagGap& gap = pattern.gaps()[static_cast<size_t>(g)];
      const std::optional<std::string>& found = dates[static_cast<size_t>(g)];
      for (size_t k = 0; k < gap.flags.size(); ++k) {
        std::optional<std::string> text;
        if (gap.holds_date && found) text = k == 0 ? WithLineEnds(*found, each) : "";
        kept[gap.flags[k]].push_back(std::move(text));
      }
    }
    uint16_t flags = 0;
    header.push_back(ReplaceFlagsKeeping(lines[i], PROJECTDESC, kept, &flags, each));
    counts->push_back(flags);
  }
  return header;
}

}  // namespace

bool WriteRefreshingHeader(const FileJob& job) { return Refresh(job).Run(); }

}  // namespace quillet
