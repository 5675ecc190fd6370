// One file's new text: its markers, includes and flags, and its rewrite.
#include "file_completion.h"

#include "file_rewrite.h"
#include "flags.h"
#include "gest_project.h"
#include "platform/file_system.h"
#include "read_file.h"
#include "run_error.h"
#include "text_lines.h"

namespace quillet {
namespace {

// A line without "$" holds no flag: it is written as it is, without a copy.
// `line_break` is what a licence "%" becomes inside it.
void WriteExpanded(const FileJob& job, const std::string& line, LineEnd end, LineEnd line_break) {
  if (line.find('$') == std::string::npos) {
    job.out.WriteLine(line, end);
  } else {
    uint16_t count;
    const std::string expanded = TRAITE_LIGNE(line, job.values, count, line_break);
    // Told before the line goes out, whose write may fail.
    job.report.FlagsReplaced(count);
    job.out.WriteLine(expanded, end);
  }
}

}  // namespace

void WriteTemplate(const FileJob& job, OutputEnds ends) {
  const TStringList* lines = job.run.description.HEADER_STRINGS.get();
  if (lines == nullptr) return;
  for (size_t i = 0; i < lines->size(); ++i) {
    WriteExpanded(job, (*lines)[i], i + 1 == lines->size() ? ends.last : ends.each, ends.each);
  }
}

namespace {

// The include path starts one character after the marker, whatever that is.
void IncludeExternFile(const FileJob& job, const std::string& line, size_t marker_at,
                       OutputEnds ends) {
  size_t path_at = marker_at + kExternMarker.size() + 1;
  std::string path = path_at < line.size() ? line.substr(path_at) : "";
  if (path.empty()) {
    job.report.IncludeDropped({job.path, "", IncludeTrouble::kNotNamed, ""});
  } else if (job.run.files.Stat(path) != FileKind::kRegular || job.sink.Writes(path)) {
    // A FIFO or device is no include: reading it could hang the run.
    job.report.IncludeDropped({job.path, path, IncludeTrouble::kNotFound, ""});
  } else {
    ADD_EXTERNFILE(path, job, ends);
  }
}

void CopyInclude(const std::string& FICHIER, SequentialFile& file, const FileJob& job,
                 OutputEnds ends);

// Opens an include for the file of `job`: refused, as one that cannot be
// opened, when the file's owner could not read it, so that a run by another
// user (root) hands nobody a text that was not theirs to read; `refusal`
// then says why.
int OpenInclude(const std::string& path, const FileJob& job, std::unique_ptr<InputFile>* file,
                std::string* refusal) {
  FileSystem& files = job.run.files;
  if (int err = files.OpenRead(path, file)) return err;
  if (job.owner == nullptr) return 0;
  *refusal = IncludeRefusal(files, **file, *job.owner);
  if (refusal->empty()) return 0;
  file->reset();
  return EACCES;
}

}  // namespace

void WriteLineWithFlags(const FileJob& job, const std::string& line, LineEnd read_end) {
  OutputEnds ends = EndsFor(job.mode, read_end, job.in.FirstLineEnd());
  if (line.find(kHeaderMarker) != std::string::npos) {
    job.report.HeaderMarkerFound();
    WriteTemplate(job, ends);
    return;
  }
  size_t extern_at = line.find(kExternMarker);
  if (extern_at != std::string::npos) {
    IncludeExternFile(job, line, extern_at, ends);
    return;
  }
  // An ordinary line is its own last line.
  WriteExpanded(job, line, ends.last, ends.each);
}

namespace {

// A new text that stays under a name is told, also while an error ends the
// run: the console may be what failed, and the error must still be the one
// reported.
void ReportLeftBehindQuietly(RunReport& report, const std::string& path) {
  if (path.empty()) return;
  try {
    report.NewTextLeftBehind(path);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the error in progress is the one to report
  }
}

// Streams the new text into the rewrite, which puts it in place of the
// source in one rename, or leaves the source untouched. Returns the line end
// of the source's first line.
LineEnd Rewrite(FileRewrite& rewrite, const std::string& path, RunContext& run,
                RewriteOutcome* outcome) {
  const RunSettings& settings = run.settings;
  LineReader in(rewrite.Source(), path, kSiteSourceRead);
  LineWriter out(rewrite, path);
  FileJob job(settings, path, settings.report, in, out, rewrite);
  job.refresh = run.refresh ? &*run.refresh : nullptr;
  job.owner = run.readers.ForOwner(rewrite.Owner());
  WriteNewText(job);
  out.Close();
  if (std::optional<RunError> failed = rewrite.Commit(outcome)) {
    // What the failed commit left is named before the error that ends the run.
    ReportLeftBehindQuietly(settings.report, outcome->left_behind);
    throw *failed;  // COMPLETE_FILE returns it
  }
  return in.FirstLineEnd();
}

void CompleteFile(const std::string& FICH_IN, RunContext& run) {
  const RunSettings& settings = run.settings;
  settings.report.FileStarted(FICH_IN);
  std::unique_ptr<FileRewrite> rewrite;
  if (std::optional<RunError> failed =
          FileRewrite::Begin(settings.files, run.dirs, FICH_IN, &rewrite, run.listed_root)) {
    if (!NoLongerRegular(*failed)) throw *failed;
    // Left alone: done, and before its line, as any other file.
    ++run.files_done;
    run.lf_made_crlf = false;
    settings.report.FileNotRegular(FICH_IN);
    return;
  }
  PROJECTDESC.FILENAME = FICH_IN;
  RewriteOutcome outcome;
  LineEnd first_end = LineEnd::kNone;
  try {
    first_end = Rewrite(*rewrite, FICH_IN, run, &outcome);
  } catch (...) {
    ReportLeftBehindQuietly(settings.report, rewrite->AbandonNow());
    // Memory exhausted while the file was made names the file.
    throw ErrorInFlight(FICH_IN);
  }
  // Done before its detail lines, which a dead console may not show.
  ++run.files_done;
  run.lf_made_crlf = first_end == LineEnd::kLf &&
                     settings.description.LINE_ENDS == LineEnds::kCrLf &&
                     outcome.result == RewriteResult::kReplaced;
  settings.report.FileDone(FICH_IN, outcome);
}

}  // namespace

std::optional<RunError> COMPLETE_FILE(const std::string& FICH_IN, RunContext& run) {
  try {
    CompleteFile(FICH_IN, run);
  } catch (...) {
    return ErrorInFlight();
  }
  return std::nullopt;
}

void WriteNewText(const FileJob& job) {
  // Lines without "$" hold no marker and no flag: they go straight from the
  // read buffer to the write buffer, their line ends made as the mode says.
  // The writer learns which source bytes each piece stands for.
  if (job.refresh != nullptr && !WriteRefreshingHeader(job)) return;
  const LineEnd copied = CopiedEndFor(job.mode);
  std::string line;
  LineEnd read_end;
  for (;;) {
    for (std::string_view lines; !(lines = job.in.TakeLinesWithout('$')).empty();) {
      job.out.WriteLines(lines, copied);
      job.out.MarkSource(job.in.Consumed());
    }
    if (!job.in.Next(&line, &read_end)) return;
    WriteLineWithFlags(job, line, read_end);
    job.out.MarkSource(job.in.Consumed());
  }
}

std::optional<HeaderRefresh> RefreshForRun(const RunSettings& settings,
                                           const std::string& desc_path) {
  std::vector<std::string> notices;
  std::optional<HeaderRefresh> refresh =
      HeaderRefresh::ForRun(settings.description, desc_path, &notices);
  for (const std::string& notice : notices) settings.report.RefreshNotice(notice);
  return refresh;
}

void ADD_EXTERNFILE(const std::string& FICHIER, const FileJob& job, OutputEnds ends) {
  std::unique_ptr<InputFile> include;
  std::string refusal;
  if (int err = OpenInclude(FICHIER, job, &include, &refusal)) {
    std::string why = !refusal.empty()         ? refusal
                      : err == kNotRegularFile ? std::string("not a regular file")
                                               : SystemErrorText(err);
    job.report.IncludeDropped({job.path, FICHIER, IncludeTrouble::kNotOpened, why});
    return;
  }
  FileReader file(*include);
  CountedFile counted(file);
  CopyInclude(FICHIER, counted, job, ends);
  job.report.IncludeTaken(FICHIER, counted.size(), counted.hash());
}

namespace {

void CopyInclude(const std::string& FICHIER, SequentialFile& file, const FileJob& job,
                 OutputEnds ends) {
  LineReader in(file, FICHIER, kSiteIncludeRead);
  std::string line;
  LineEnd unused;  // included lines end as the marker line did
  if (ends.last == ends.each) {
    while (CopyLinesWithout('$', in, job.out, ends.each, &line, &unused)) {
      WriteExpanded(job, line, ends.each, ends.each);
    }
    return;
  }
  // The marker line ended the file without a line end: the last included
  // line gets none either, so each line waits until the next one is read.
  std::string next;
  for (bool more = in.Next(&line, &unused); more; line.swap(next)) {
    more = in.Next(&next, &unused);
    WriteExpanded(job, line, more ? ends.each : ends.last, ends.each);
  }
}

}  // namespace
}  // namespace quillet
