// Refreshing a stamped header, and adding one where a file has none. A
// header is found only as a description stamped it, so no text that the
// program did not write is ever taken for one.
#include "header_refresh.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "file_completion.h"
#include "flags.h"

namespace quillet {

std::optional<HeaderRefresh> HeaderRefresh::ForRun(const Tprojet& desc,
                                                   const std::string& desc_path,
                                                   std::vector<std::string>* notices) {
  if (desc.REFRESH.empty() && !desc.ADD_HEADER) return std::nullopt;
  HeaderRefresh run;
  std::vector<std::string> paths = {desc_path};
  run.headers_.push_back(std::make_unique<StampedHeader>(desc));
  for (const StampedWith& named : desc.REFRESH) {
    run.headers_.push_back(std::make_unique<StampedHeader>(*named.desc));
    paths.push_back(named.path);
  }
  std::vector<const HeaderLines*> searched;
  for (const auto& header : run.headers_) {
    if (header->Searchable()) run.lines_.push_back(std::make_unique<HeaderLines>(*header));
    searched.push_back(header->Searchable() ? run.lines_.back().get() : nullptr);
  }
  const std::string too_little = "-------> Header template has too little text of its own, ";
  if (!desc.REFRESH.empty()) {
    std::copy_if(searched.begin(), searched.end(), std::back_inserter(run.refreshed_),
                 [](const HeaderLines* lines) { return lines != nullptr; });
    for (size_t i = 0; i < searched.size() && !run.refreshed_.empty(); ++i) {
      if (searched[i] == nullptr) {
        notices->push_back("-------> Header of " + paths[i] +
                           " has too little text of its own, no header stamped with it is "
                           "refreshed !");
      }
    }
    if (run.refreshed_.empty()) notices->push_back(too_little + "no header is refreshed !");
  }
  if (desc.ADD_HEADER) {
    run.adds_ = searched[0] != nullptr;
    if (run.adds_) run.own_ = {searched[0]};
    if (!run.adds_) notices->push_back(too_little + "no header is added !");
  }
  if (!run.refreshes() && !run.adds()) return std::nullopt;
  for (size_t i = 0; i < run.refreshed_.size(); ++i) {
    const std::string& first = run.refreshed_[i]->header().lines()[0].pieces[0];
    if (i == 0) run.opening_ = first;
    size_t common = 0;
    while (common < run.opening_.size() && common < first.size() &&
           run.opening_[common] == first[common]) {
      ++common;
    }
    run.opening_.resize(common);
  }
  return run;
}

namespace {

constexpr uint64_t kAllLines = UINT64_MAX;

struct HeldLine {
  std::string text;
  LineEnd end;
  uint64_t source_end;  // bytes of the source up to the end of the line
};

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

// The dates of a header found, by flag and occurrence in the header.
using FoundDates = std::array<std::vector<std::string>, kPassFlagCount>;

// Lines that may belong to a header are held until the search tells; the
// others are written as they come, as without refreshing.
class Refresher {
 public:
  explicit Refresher(const FileJob& job)
      : job_(job), run_(*job.refresh), search_(run_.refreshed()) {}
  bool Run();

 private:
  bool SkipLinesNoHeaderStarts();
  void Hold(std::string* line, LineEnd end);
  void WriteHeldBefore(uint64_t index);
  void Finish(const HeaderSearch::Found& found, bool more);
  FoundDates DatesOf(const StampedHeader& header, size_t count) const;
  OutputEnds EndsOf(size_t count) const;
  std::string ExpandNow(const FoundDates& dates, const OutputEnds& ends,
                        std::vector<uint16_t>* counts) const;
  void WriteMatchingLines(const std::vector<std::string>& was, const std::vector<std::string>& now);

  const FileJob& job_;
  const HeaderRefresh& run_;
  HeaderSearch search_;
  std::deque<HeldLine> held_;
  uint64_t first_held_ = 0;  // the index of the first line held
};

bool Refresher::Run() {
  std::string line;
  LineEnd end;
  for (;;) {
    if (held_.empty() && search_.Idle() && SkipLinesNoHeaderStarts()) continue;
    if (!job_.in.Next(&line, &end)) break;
    if (line.find(kHeaderMarker) != std::string::npos) {
      // A file with a marker is stamped as it says, not refreshed.
      WriteHeldBefore(kAllLines);
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
      return true;
    }
    if (line.find(kExternMarker) != std::string::npos) {
      search_.Barrier();  // an include is never part of a header
    } else {
      search_.Feed(line);
    }
    if (held_.empty() && search_.Idle()) {
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
      continue;
    }
    Hold(&line, end);
    if (auto found = search_.Decided()) {
      Finish(*found, true);
      return true;
    }
    WriteHeldBefore(search_.EarliestStart());
  }
  if (auto found = search_.AtEnd()) {
    Finish(*found, false);
  } else {
    WriteHeldBefore(kAllLines);
  }
  return false;
}

// Lines that start no header and hold no "$" (no marker, no flag) are
// written as they are, straight from the read buffer, as without
// refreshing: a file without a header costs little more than its read.
bool Refresher::SkipLinesNoHeaderStarts() {
  if (run_.opening().empty()) return false;
  const LineEnd copied = CopiedEndFor(job_.mode);
  bool any = false;
  for (std::string_view lines; !(lines = job_.in.TakeLinesWithout('$', run_.opening())).empty();) {
    job_.out.WriteLines(lines, copied);
    job_.out.MarkSource(job_.in.Consumed());
    any = true;
  }
  return any;
}

void Refresher::Hold(std::string* line, LineEnd end) {
  if (held_.empty()) first_held_ = search_.NextLine() - 1;
  held_.push_back({std::move(*line), end, job_.in.Consumed()});
}

// The lines held before line `index` are no header's: written as they are.
void Refresher::WriteHeldBefore(uint64_t index) {
  for (; !held_.empty() && first_held_ < index; ++first_held_) {
    const HeldLine& front = held_.front();
    WriteLineWithFlags(job_, front.text, front.end);
    job_.out.MarkSource(front.source_end);
    held_.pop_front();
  }
}

// What stood in the place of each date of the header in the first `count`
// lines held.
FoundDates Refresher::DatesOf(const StampedHeader& header, size_t count) const {
  FoundDates dates;
  std::vector<std::string_view> texts;
  for (size_t i = 0; i < count; ++i) {
    const StampedLine& line = header.lines()[i];
    if (line.IsLiteral() || !line.Matches(held_[i].text, &texts)) continue;
    for (size_t k = 0; k < line.open.size(); ++k) {
      const OpenFlag& open = line.open[k];
      if (!IsDateFlag(open.flag)) continue;
      std::vector<std::string>& found = dates[open.flag];
      if (found.size() <= open.occurrence) found.resize(open.occurrence + 1);
      found[open.occurrence] = texts[k];
    }
  }
  return dates;
}

// How the lines written for the first `count` lines held end. With Keep, as
// the header's first line; a header that ends the file without a line end
// ends so too.
OutputEnds Refresher::EndsOf(size_t count) const {
  const LineEnd first = held_[0].end != LineEnd::kNone ? held_[0].end : job_.in.FirstLineEnd();
  return EndsFor(job_.mode, held_[count - 1].end == LineEnd::kNone ? LineEnd::kNone : first, first);
}

// The header as a marker would make it now, but for each date, which keeps
// the text found at the same occurrence of the same flag.
std::string Refresher::ExpandNow(const FoundDates& dates, const OutputEnds& ends,
                                 std::vector<uint16_t>* counts) const {
  const TStringList& lines = *PROJECTDESC.HEADER_STRINGS;
  const StampedHeader& now = run_.current();
  std::string header;
  for (size_t i = 0; i < lines.size(); ++i) {
    KeptTexts kept;
    for (size_t flag : {kPassDate, kPassMonth, kPassYear}) {
      if (i >= now.TemplateLineCount()) break;
      for (uint32_t occurrence : now.PlacesOfTemplateLine(i)[flag]) {
        std::optional<std::string> text;
        if (occurrence < dates[flag].size()) text = dates[flag][occurrence];
        kept[flag].push_back(std::move(text));
      }
    }
    uint16_t flags = 0;
    header += ReplaceFlagsKeeping(lines[i], PROJECTDESC, kept, &flags, ends.each);
    header += LineEndBytes(i + 1 == lines.size() ? ends.last : ends.each);
    counts->push_back(flags);
  }
  return header;
}

void Refresher::Finish(const HeaderSearch::Found& found, bool more) {
  WriteHeldBefore(found.first);
  const size_t count = found.lines;
  const StampedHeader& header = run_.refreshed()[found.header]->header();
  std::vector<std::string> was;
  bool holds_flag_byte = false;
  for (size_t i = 0; i < count; ++i) {
    was.push_back(held_[i].text + std::string(LineEndBytes(held_[i].end)));
    holds_flag_byte = holds_flag_byte || held_[i].text.find('$') != std::string::npos;
  }
  std::vector<uint16_t> counts;
  const std::vector<std::string> now =
      LinesOf(ExpandNow(DatesOf(header, count), EndsOf(count), &counts));
  const bool verbose = IsVerboseConsole(job_.options);
  // A marker ahead leaves the file as without refreshing: a header that
  // comes out the same and holds no flag byte is written the same either way.
  if (more && (now != was || holds_flag_byte || verbose) && job_.in.RestHolds(kHeaderMarker)) {
    WriteHeldBefore(kAllLines);
    return;
  }
  if (verbose) {
    WriteConsoleLine(was == now ? "-------> Header up to date !" : "-------> Header refreshed !");
    for (uint16_t flags : counts) {
      if (flags != 0) WriteConsoleLine("-------> " + std::to_string(flags) + " Flag(s) found !");
    }
  }
  WriteMatchingLines(was, now);
  for (size_t i = 0; i < count; ++i) held_.pop_front();
  first_held_ += count;
  WriteHeldBefore(kAllLines);
}

// Writes the new header lines in place of the old, each line that stays
// the same marked as standing for its old self, so that a comparison shows
// only the lines between that change.
void Refresher::WriteMatchingLines(const std::vector<std::string>& was,
                                   const std::vector<std::string>& now) {
  if (was.size() == now.size()) {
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
  if (now.empty() && !was.empty()) job_.out.MarkSource(held_[was.size() - 1].source_end);
}

// What the lines ahead tell before a file is written: whether it needs a
// header, and where one goes.
struct Missing {
  bool header = false;
  bool after_first_line = false;  // the first line starts with "#!"
  LineEnd first_end = LineEnd::kNone;
};

// A file needs a header when no line holds a marker and no header looked
// for is found; one that cannot be read ahead is told to need none.
Missing FindMissing(const FileJob& job) {
  Missing missing;
  HeaderSearch search(job.refresh->kept());
  bool first = true;
  bool decided = false;
  const bool complete = job.in.VisitLinesAhead([&](std::string_view line, LineEnd end) {
    if (first) {
      missing.after_first_line = line.starts_with("#!");
      missing.first_end = end;
      first = false;
    }
    if (line.find(kHeaderMarker) != std::string_view::npos) {
      decided = true;
    } else if (line.find(kExternMarker) != std::string_view::npos) {
      search.Barrier();
    } else {
      search.Feed(line);
      decided = search.Decided().has_value();
    }
    return !decided;
  });
  missing.header = complete && !decided && !search.AtEnd();
  return missing;
}

// Writes the header as a marker line before the first line would, or after
// it when it starts with "#!"; its lines end as the file's first line does.
void WriteAddedHeader(const FileJob& job, const Missing& missing) {
  const LineEnd first = missing.first_end == LineEnd::kNone ? LineEnd::kLf : missing.first_end;
  if (missing.after_first_line) {
    std::string line;
    LineEnd end;
    job.in.Next(&line, &end);
    WriteLineWithFlags(job, line, end == LineEnd::kNone ? first : end);
    job.out.MarkSource(job.in.Consumed());
  }
  if (IsVerboseConsole(job.options)) WriteConsoleLine("-------> Header added !");
  const OutputEnds ends = EndsFor(job.mode, first, first);
  WriteTemplate(job.out, job.options, ends);
  job.out.MarkSource(job.in.Consumed());
}

}  // namespace

bool WriteRefreshingHeader(const FileJob& job) {
  const HeaderRefresh& run = *job.refresh;
  if (run.adds()) {
    const Missing missing = FindMissing(job);
    if (missing.header) {
      WriteAddedHeader(job, missing);
      return true;
    }
  }
  if (!run.refreshes()) return true;
  return Refresher(job).Run();
}

}  // namespace quillet
