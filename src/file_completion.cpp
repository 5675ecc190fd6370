#include "file_completion.h"

#include "console.h"
#include "file_rewrite.h"
#include "flags.h"
#include "gest_project.h"
#include "platform/current.h"
#include "read_file.h"
#include "run_error.h"
#include "text_lines.h"

namespace quillet {
namespace {

// A line without "$" holds no flag: it is written as it is, without a copy.
// `line_break` is what a licence "%" becomes inside it.
void WriteExpanded(LineWriter& out, const std::string& line, uint8_t options, LineEnd end,
                   LineEnd line_break) {
  if (line.find('$') == std::string::npos) {
    out.WriteLine(line, end);
  } else {
    uint16_t count;
    out.WriteLine(TRAITE_LIGNE(line, options, PROJECTDESC, count, line_break), end);
  }
}

void WriteHeader(LineWriter& out, uint8_t options, OutputEnds ends) {
  if (IsVerboseConsole(options)) WriteConsoleLine("-------> Header Flag found !");
  WriteTemplate(out, options, ends);
}

}  // namespace

void WriteTemplate(LineWriter& out, uint8_t options, OutputEnds ends) {
  if (!PROJECTDESC.HEADER_STRINGS) return;
  const TStringList& lines = *PROJECTDESC.HEADER_STRINGS;
  for (size_t i = 0; i < lines.size(); ++i) {
    WriteExpanded(out, lines[i], options, i + 1 == lines.size() ? ends.last : ends.each, ends.each);
  }
}

namespace {

// The include path starts one character after the marker, whatever that is.
// The console's detail line names the include; standard error names the file
// that lost its marker line too, which the console leaves to the
// "Processing" line above, a name without its directory.
void IncludeExternFile(const FileJob& job, const std::string& line, size_t marker_at,
                       OutputEnds ends) {
  size_t path_at = marker_at + kExternMarker.size() + 1;
  std::string path = path_at < line.size() ? line.substr(path_at) : "";
  if (path.empty()) {
    WriteConsoleLine("-------> External File not specified !");
    WriteErrorLine(PROJECTDESC.FILENAME +
                   ": an include marker names no file; its line was dropped");
    if (job.watch != nullptr) job.watch->LeftOut(path, "no include named");
  } else if (CurrentFileSystem().Stat(path) != FileKind::kRegular || job.sink.Writes(path)) {
    // A FIFO or device is no include: reading it could hang the run.
    WriteConsoleLine("-------> External File " + path + " not found !");
    WriteErrorLine(PROJECTDESC.FILENAME + ": include " + path +
                   " not found; its marker line was dropped");
    if (job.watch != nullptr) job.watch->LeftOut(path, "not found");
  } else {
    ADD_EXTERNFILE(path, job.out, job.options, ends, &job);
  }
}

void CopyInclude(const std::string& FICHIER, SequentialFile& file, LineWriter& FOUT,
                 uint8_t OPTIONS, OutputEnds ends);

// Opens an include for the file of `job`: refused, as one that cannot be
// opened, when the file's owner could not read it, so that a run by another
// user (root) hands nobody a text that was not theirs to read; `refusal`
// then says why.
int OpenInclude(const std::string& path, const FileJob* job, std::unique_ptr<InputFile>* file,
                std::string* refusal) {
  FileSystem& file_system = CurrentFileSystem();
  if (int err = file_system.OpenRead(path, file)) return err;
  if (job == nullptr || job->owner == nullptr) return 0;
  *refusal = IncludeRefusal(file_system, **file, *job->owner);
  if (refusal->empty()) return 0;
  file->reset();
  return EACCES;
}

}  // namespace

void WriteLineWithFlags(const FileJob& job, const std::string& line, LineEnd read_end) {
  OutputEnds ends = EndsFor(job.mode, read_end, job.in.FirstLineEnd());
  if (line.find(kHeaderMarker) != std::string::npos) {
    WriteHeader(job.out, job.options, ends);
    return;
  }
  size_t extern_at = line.find(kExternMarker);
  if (extern_at != std::string::npos) {
    IncludeExternFile(job, line, extern_at, ends);
    return;
  }
  // An ordinary line is its own last line.
  WriteExpanded(job.out, line, job.options, ends.last, ends.each);
}

namespace {

std::string AccessPartText(const RewriteOutcome& outcome) {
  switch (outcome.refused) {
    case AccessPart::kOwner: return "its owner and group";
    case AccessPart::kAcl: return "its ACL";
    case AccessPart::kAttribute:
      return outcome.refused_attribute.empty() ? "its attributes"
                                               : "its attribute " + outcome.refused_attribute;
    case AccessPart::kMode: return "its mode";
    case AccessPart::kNone: break;
  }
  return "";
}

// A new text that stays under a name is told on both outputs, so that the
// user can remove it.
void ReportLeftBehind(const std::string& path) {
  if (path.empty()) return;
  WriteErrorLine(path + ": holds a new text that could not be removed");
  WriteConsoleLine("-------> File " + path + " holds a new text that could not be removed !");
}

// The same while an error ends the run: the console may be what failed, and
// the error must still be the one reported.
void ReportLeftBehindQuietly(const std::string& path) {
  try {
    ReportLeftBehind(path);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the error in progress is the one to report
  }
}

// What the console tells of a file that was not replaced; nothing when it was.
void ReportOutcome(const RewriteOutcome& outcome, const std::string& path) {
  if (!outcome.taken_name.empty()) {
    WriteConsoleLine("-------> File " + outcome.taken_name + " already exists, kept as it is !");
  }
  switch (outcome.result) {
    case RewriteResult::kReplaced:
    case RewriteResult::kUnchanged: break;
    case RewriteResult::kReadOnly:
      WriteConsoleLine("-------> File " + path + " is read-only, left unchanged !");
      break;
    case RewriteResult::kChangedMeanwhile:
      WriteConsoleLine("-------> File " + path +
                       " was changed by another program, left as it is !");
      break;
    case RewriteResult::kAttributesRefused:
      WriteConsoleLine("-------> File " + path +
                       " has access rules or attributes that can't be copied (" +
                       AccessPartText(outcome) + "), left unchanged !");
      break;
  }
  ReportLeftBehind(outcome.left_behind);
}

// Streams the new text into the rewrite, which puts it in place of the
// source in one rename, or leaves the source untouched. Returns the line end
// of the source's first line.
LineEnd Rewrite(FileRewrite& rewrite, const std::string& path, uint8_t options,
                const HeaderRefresh* refresh, const Reader* owner, RewriteOutcome* outcome) {
  LineReader in(rewrite.Source(), path, kSiteSourceRead);
  LineWriter out(rewrite, path);
  WriteNewText({in, out, rewrite, options, PROJECTDESC.LINE_ENDS, refresh, owner});
  out.Close();
  if (int err = rewrite.Commit(outcome)) {
    // What the failed commit left is named before the error that ends the run.
    ReportLeftBehindQuietly(outcome->left_behind);
    RaiseFileError(kSiteReplace, err, path);
  }
  return in.FirstLineEnd();
}

}  // namespace

bool COMPLETE_FILE(const std::string& FICH_IN, uint8_t OPTIONS, RunContext& run) {
  if (OPTIONS & CONSOLE_MODE) WriteConsoleLine("Processing " + FileNamePart(FICH_IN));
  std::unique_ptr<FileRewrite> rewrite;
  BeginFailure failed =
      FileRewrite::Begin(run.file_system, run.dirs, FICH_IN, &rewrite, run.listed_root);
  if (failed.not_regular) {
    // Left alone: done, and before its line, as any other file.
    ++run.files_done;
    run.lf_made_crlf = false;
    WriteConsoleLine(NotRegularLine(FICH_IN));
    return true;
  }
  if (failed.err != 0) {
    RaiseFileError(kSiteSourceOpen, failed.err, FICH_IN, failed.directory_missing);
  }
  PROJECTDESC.FILENAME = FICH_IN;
  RewriteOutcome outcome;
  LineEnd first_end = LineEnd::kNone;
  try {
    first_end = Rewrite(*rewrite, FICH_IN, OPTIONS, run.refresh ? &*run.refresh : nullptr,
                        run.readers.ForOwner(rewrite->Owner()), &outcome);
  } catch (...) {
    ReportLeftBehindQuietly(rewrite->AbandonNow());
    RethrowForFile(FICH_IN);
  }
  // Done before its detail lines, which a dead console may not show.
  ++run.files_done;
  run.lf_made_crlf = first_end == LineEnd::kLf && PROJECTDESC.LINE_ENDS == LineEnds::kCrLf &&
                     outcome.result == RewriteResult::kReplaced;
  ReportOutcome(outcome, FICH_IN);
  return true;
}

std::string NotRegularLine(const std::string& path) {
  return "-------> File " + path + " is no longer a regular file, left as it is !";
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

std::optional<HeaderRefresh> RefreshForRun(uint8_t options, const std::string& desc_path) {
  std::vector<std::string> notices;
  std::optional<HeaderRefresh> refresh = HeaderRefresh::ForRun(PROJECTDESC, desc_path, &notices);
  if (options & CONSOLE_MODE) {
    for (const std::string& notice : notices) WriteConsoleLine(notice);
  }
  return refresh;
}

void ADD_EXTERNFILE(const std::string& FICHIER, LineWriter& FOUT, uint8_t OPTIONS, OutputEnds ends,
                    const FileJob* job) {
  std::unique_ptr<InputFile> include;
  std::string refusal;
  if (int err = OpenInclude(FICHIER, job, &include, &refusal)) {
    WriteConsoleLine("-------> Error opening external file \"" + FICHIER + "\" !");
    std::string why = !refusal.empty()         ? refusal
                      : err == kNotRegularFile ? std::string("not a regular file")
                                               : SystemErrorText(err);
    WriteErrorLine(PROJECTDESC.FILENAME + ": include " + FICHIER + ": " + why +
                   "; its marker line was dropped");
    if (job != nullptr && job->watch != nullptr) job->watch->LeftOut(FICHIER, "cannot be opened");
    return;
  }
  FileReader file(*include);
  CountedFile counted(file);
  CopyInclude(FICHIER, counted, FOUT, OPTIONS, ends);
  if (job != nullptr && job->watch != nullptr) {
    job->watch->Taken(FICHIER, counted.size(), counted.hash());
  }
}

namespace {

void CopyInclude(const std::string& FICHIER, SequentialFile& file, LineWriter& FOUT,
                 uint8_t OPTIONS, OutputEnds ends) {
  LineReader in(file, FICHIER, kSiteIncludeRead);
  std::string line;
  LineEnd unused;  // included lines end as the marker line did
  if (ends.last == ends.each) {
    while (CopyLinesWithout('$', in, FOUT, ends.each, &line, &unused)) {
      WriteExpanded(FOUT, line, OPTIONS, ends.each, ends.each);
    }
    return;
  }
  // The marker line ended the file without a line end: the last included
  // line gets none either, so each line waits until the next one is read.
  std::string next;
  for (bool more = in.Next(&line, &unused); more; line.swap(next)) {
    more = in.Next(&next, &unused);
    WriteExpanded(FOUT, line, OPTIONS, more ? ends.each : ends.last, ends.each);
  }
}

}  // namespace
}  // namespace quillet
