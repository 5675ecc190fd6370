// Refreshing a stamped header, and adding one where a file has none. A
// header is found only as a description stamped it, so no text that the
// program did not write is ever taken for one.
#include "header_refresh.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "file_completion.h"
#include "flags.h"

namespace quillet {

namespace {

const char* const kTooLittle = "-------> Header template has too little text of its own, ";

// The header's own text holds a "$": the plain path would replace flags in it.
bool HoldsDollar(const StampedHeader& header) {
  return std::any_of(header.lines().begin(), header.lines().end(), [](const StampedLine& line) {
    return std::any_of(line.pieces.begin(), line.pieces.end(), [](const std::string& piece) {
      return piece.find('$') != std::string::npos;
    });
  });
}

}  // namespace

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
  const std::vector<const HeaderLines*> searched = run.SearchedOnce();
  if (!desc.REFRESH.empty()) run.TakeRefreshed(searched, paths, notices);
  if (desc.ADD_HEADER) {
    run.adds_ = searched[0] != nullptr;
    if (run.adds_) run.own_ = {searched[0]};
    if (!run.adds_) notices->push_back(kTooLittle + std::string("no header is added !"));
  }
  if (!run.refreshes() && !run.adds()) return std::nullopt;
  run.now_wins_at_start_ = searched[0] != nullptr && run.NowIsLongest();
  run.opening_ = run.CommonOpening();
  return run;
}

// The lines searched for each header, in order; none for one that cannot
// be searched, or that is the same as one before it and so never taken.
std::vector<const HeaderLines*> HeaderRefresh::SearchedOnce() {
  std::vector<const HeaderLines*> searched;
  for (auto header = headers_.begin(); header != headers_.end(); ++header) {
    const bool again = std::any_of(headers_.begin(), header, [&header](const auto& before) {
      return before->lines() == (*header)->lines();
    });
    const bool searched_too = (*header)->Searchable() && !again;
    if (searched_too) lines_.push_back(std::make_unique<HeaderLines>(**header));
    searched.push_back(searched_too ? lines_.back().get() : nullptr);
  }
  return searched;
}

// The headers refreshed: those searched; a notice for each that cannot be,
// named by the description's path in `paths`.
void HeaderRefresh::TakeRefreshed(const std::vector<const HeaderLines*>& searched,
                                  const std::vector<std::string>& paths,
                                  std::vector<std::string>* notices) {
  std::copy_if(searched.begin(), searched.end(), std::back_inserter(refreshed_),
               [](const HeaderLines* lines) { return lines != nullptr; });
  if (refreshed_.empty()) {
    notices->push_back(kTooLittle + std::string("no header is refreshed !"));
    return;
  }
  for (size_t i = 0; i < searched.size(); ++i) {
    if (!headers_[i]->Searchable()) {
      notices->push_back("-------> Header of " + paths[i] +
                         " has too little text of its own, no header stamped with it is "
                         "refreshed !");
    }
  }
}

// No header refreshed is longer than the one of now, whose own text holds
// no "$": one found at a file's first line is then the header of now.
bool HeaderRefresh::NowIsLongest() const {
  const size_t now_lines = current().lines().size();
  return !HoldsDollar(current()) &&
         std::all_of(refreshed_.begin(), refreshed_.end(),
                     [now_lines](const HeaderLines* lines) { return lines->size() <= now_lines; });
}

// The text every first line of the headers refreshed starts with.
std::string HeaderRefresh::CommonOpening() const {
  std::string opening;
  for (size_t i = 0; i < refreshed_.size(); ++i) {
    const std::string& first = refreshed_[i]->header().lines()[0].pieces[0];
    if (i == 0) opening = first;
    size_t common = 0;
    while (common < opening.size() && common < first.size() && opening[common] == first[common]) {
      ++common;
    }
    opening.resize(common);
  }
  return opening;
}

namespace {

// A header is looked for ahead in so many lines at the most: most files
// that have one have it near their start.
constexpr int kMostLinesBefore = 64;

// The line end at the start of `bytes`; kNone where a CR may be the first
// half of a CR LF past them.
LineEnd EndAtStart(std::string_view bytes) {
  if (bytes[0] == '\n') return LineEnd::kLf;
  if (bytes.size() == 1) return LineEnd::kNone;
  return bytes[1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

// Whether `bytes` start with `header` as a refresh would write it in the
// file `name` at `path`, its dates as they are, its lines ended as `mode`
// writes them.
bool StartsWithHeader(std::string_view bytes, const StampedHeader& header, LineEnds mode,
                      std::string_view name, std::string_view path) {
  const LineEnd wanted = mode == LineEnds::kCrLf ? LineEnd::kCrLf : LineEnd::kLf;
  LineEnd first_end = LineEnd::kNone;
  std::vector<std::string_view> texts;
  for (const StampedLine& line : header.lines()) {
    size_t end;
    if (line.IsLiteral()) {
      // Its text and a line end: nothing to look for.
      end = line.pieces[0].size();
      if (bytes.size() <= end || !bytes.starts_with(line.pieces[0])) return false;
      if (bytes[end] != '\n' && bytes[end] != '\r') return false;
    } else {
      end = FirstLineEndIn(bytes);
      if (end == std::string_view::npos) return false;
      if (!line.MatchesNamed(bytes.substr(0, end), name, path, &texts)) return false;
      // A date that holds a "$" would be a flag of the plain path's.
      for (size_t j = 0; j < texts.size(); ++j) {
        if (IsDateFlag(line.open[j].flag) && !ValueStaysAsIs(texts[j])) return false;
      }
    }
    const LineEnd read = EndAtStart(bytes.substr(end));
    if (read == LineEnd::kNone) return false;
    if (first_end == LineEnd::kNone) first_end = read;
    if (read != (mode == LineEnds::kKeep ? first_end : wanted)) return false;
    bytes.remove_prefix(end + LineEndBytes(read).size());
  }
  return true;
}

}  // namespace

bool HeaderRefresh::StartsUpToDate(std::string_view bytes, LineEnds mode,
                                   const std::string& path) const {
  if (!now_wins_at_start_) return false;
  const std::string name = FileNamePart(path);
  if (!ValueStaysAsIs(name) || !ValueStaysAsIs(path)) return false;
  for (int before = 0; before < kMostLinesBefore; ++before) {
    if (StartsWithHeader(bytes, current(), mode, name, path)) return true;
    // A line before the header that may start one is for the search to tell.
    const size_t end = FirstLineEndIn(bytes);
    if (end == std::string_view::npos) return false;
    for (const HeaderLines* lines : kept()) {
      if (lines->header().lines()[0].Matches(bytes.substr(0, end))) return false;
    }
    const LineEnd read = EndAtStart(bytes.substr(end));
    if (read == LineEnd::kNone) return false;
    bytes.remove_prefix(end + LineEndBytes(read).size());
  }
  return false;
}

namespace {

constexpr uint64_t kAllLines = UINT64_MAX;

struct HeldLine {
  std::string text;
  LineEnd end;
  uint64_t source_end;  // bytes of the source up to the end of the line
};

// The dates of a header found, by flag and occurrence in the header.
using FoundDates = std::array<std::vector<std::string>, kPassFlagCount>;

// Lines that may belong to a header are held until the search tells; the
// others are written as they come, as without refreshing.
class Refresher {
 public:
  explicit Refresher(const FileJob& job)
      : job_(job), run_(*job.refresh), search_(run_.refreshed()) {}
  bool Run();
  // Where the header found ahead of the lines stands.
  bool RunKnowing(const HeaderSearch::Found& found);

 private:
  bool SkipLinesNoHeaderStarts();
  void Hold(std::string* line, LineEnd end);
  void WriteHeldBefore(uint64_t index);
  void Finish(const HeaderSearch::Found& found, bool more);
  FoundDates DatesOf(const StampedHeader& header, size_t count) const;
  OutputEnds EndsOf(size_t count) const;
  std::string ExpandNow(const FoundDates& dates, const OutputEnds& ends,
                        std::vector<uint16_t>* counts) const;
  std::optional<std::string> FillNow(const FoundDates& dates, const OutputEnds& ends) const;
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

bool Refresher::RunKnowing(const HeaderSearch::Found& found) {
  std::string line;
  LineEnd end;
  for (uint64_t i = 0; i < found.first + found.lines; ++i) {
    if (!job_.in.Next(&line, &end)) return false;  // the file is no longer what was read
    if (i < found.first) {
      WriteLineWithFlags(job_, line, end);
      job_.out.MarkSource(job_.in.Consumed());
    } else {
      held_.push_back({std::move(line), end, job_.in.Consumed()});
    }
  }
  first_held_ = found.first;
  Finish(found, true);
  return true;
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
  const std::string name = FileNamePart(job_.path);
  for (size_t i = 0; i < count; ++i) {
    const StampedLine& line = header.lines()[i];
    if (line.IsLiteral()) continue;
    if (!line.MatchesNamed(held_[i].text, name, job_.path, &texts) &&
        !line.Matches(held_[i].text, &texts)) {
      continue;
    }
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
  const TStringList& lines = *job_.run.description.HEADER_STRINGS;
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
    header += ReplaceFlagsKeeping(lines[i], job_.values, kept, &flags, ends.each);
    header += LineEndBytes(i + 1 == lines.size() ? ends.last : ends.each);
    counts->push_back(flags);
  }
  return header;
}

// The same header as ExpandNow makes, without the flag passes: each date,
// name and line end put where the header of now has its place. Nothing
// where a text put there could make or break a flag, which only the passes
// tell.
std::optional<std::string> Refresher::FillNow(const FoundDates& dates,
                                              const OutputEnds& ends) const {
  const std::vector<StampedLine>& lines = run_.current().lines();
  if (lines.empty()) return std::nullopt;
  const std::string& path = job_.path;
  const std::string name = FileNamePart(path);
  std::string header;
  for (size_t k = 0; k < lines.size(); ++k) {
    const StampedLine& line = lines[k];
    header += line.pieces[0];
    for (size_t j = 0; j < line.open.size(); ++j) {
      const OpenFlag& open = line.open[j];
      std::string today;
      std::string_view text;
      if (open.flag == kPassFileName) {
        text = name;
      } else if (open.flag == kPassFileNameExt) {
        text = path;
      } else if (open.occurrence < dates[open.flag].size()) {
        text = dates[open.flag][open.occurrence];
      } else {
        today = FlagValueNow(open.flag, job_.values, ends.each);
        text = today;
      }
      if (!ValueStaysAsIs(text)) return std::nullopt;
      header += text;
      header += line.pieces[j + 1];
    }
    header += LineEndBytes(k + 1 == lines.size() ? ends.last : ends.each);
  }
  return header;
}

void Refresher::Finish(const HeaderSearch::Found& found, bool more) {
  WriteHeldBefore(found.first);
  const size_t count = found.lines;
  const StampedHeader& header = run_.refreshed()[found.header]->header();
  std::string was;
  for (size_t i = 0; i < count; ++i) {
    was += held_[i].text;
    was += LineEndBytes(held_[i].end);
  }
  const bool verbose = job_.report.WantsDetail();
  const FoundDates dates = DatesOf(header, count);
  const OutputEnds ends = EndsOf(count);
  std::vector<uint16_t> counts;
  std::optional<std::string> filled;
  if (!verbose) filled = FillNow(dates, ends);
  const std::string now = filled ? std::move(*filled) : ExpandNow(dates, ends, &counts);
  // A marker ahead leaves the file as without refreshing: a header that
  // comes out the same and holds no flag byte is written the same either way.
  const bool same = now == was;
  if (more && (!same || verbose || was.find('$') != std::string::npos) &&
      job_.in.RestHolds(kHeaderMarker)) {
    WriteHeldBefore(kAllLines);
    return;
  }
  if (verbose) {
    job_.report.StampedHeaderFound(same);
    for (uint16_t flags : counts) job_.report.FlagsReplaced(flags);
  }
  if (same) {
    job_.out.WriteLine(was, LineEnd::kNone);
    job_.out.MarkSource(held_[count - 1].source_end);
  } else {
    WriteMatchingLines(SplitKeepingLineEnds(was), SplitKeepingLineEnds(now));
  }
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
  std::optional<HeaderSearch::Found> found;  // the header the file has
  bool after_first_line = false;             // the first line starts with "#!"
  LineEnd first_end = LineEnd::kNone;
};

// A file needs a header when no line holds a marker and no header looked
// for is found; one that cannot be read ahead is told to need none.
Missing FindMissing(const FileJob& job) {
  Missing missing;
  HeaderSearch search(job.refresh->kept());
  bool first = true;
  bool marker = false;
  bool decided = false;
  const bool complete = job.in.VisitLinesAhead([&](std::string_view line, LineEnd end) {
    if (first) {
      missing.after_first_line = line.starts_with("#!");
      missing.first_end = end;
      first = false;
    }
    if (line.find(kHeaderMarker) != std::string_view::npos) {
      marker = true;
    } else if (line.find(kExternMarker) != std::string_view::npos) {
      search.Barrier();
    } else {
      search.Feed(line);
      decided = search.Decided().has_value();
    }
    return !marker && !decided;
  });
  if (!complete || marker) return missing;
  missing.found = search.AtEnd();
  missing.header = !missing.found;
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
  job.report.HeaderAdded();
  WriteTemplate(job, EndsFor(job.mode, first, first));
  job.out.MarkSource(job.in.Consumed());
}

}  // namespace

bool WriteRefreshingHeader(const FileJob& job) {
  const HeaderRefresh& run = *job.refresh;
  // Most files of a run hold the header of now near their start: they are
  // told from the bytes read, with no search. Where the report wants each
  // line's detail, the search tells.
  if (!job.report.WantsDetail() && run.StartsUpToDate(job.in.Peek(), job.mode, job.path)) {
    return true;
  }
  if (run.adds()) {
    const Missing missing = FindMissing(job);
    if (missing.header) {
      WriteAddedHeader(job, missing);
      return true;
    }
    if (missing.found && run.refreshes()) return Refresher(job).RunKnowing(*missing.found);
  }
  if (!run.refreshes()) return true;
  return Refresher(job).Run();
}

}  // namespace quillet
