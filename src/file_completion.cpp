// Rewriting one source file through its temporary file: the header marker,
// the include marker and the flags of every other line.
#include "console.h"
#include "gest_project.h"
#include "platform/file_rewrite.h"
#include "platform/platform.h"
#include "run_error.h"
#include "text_lines.h"

namespace quillet {
namespace {

constexpr std::string_view kHeaderMarker = "$ADD_HEADER$";
constexpr std::string_view kExternMarker = "$EXTERN_FILE$";

// The rewrite in progress. The file it writes did not exist before the run,
// so it is no include: copying it into itself would never end.
FileRewrite* g_rewrite_in_progress = nullptr;

// A line without "$" holds no marker and no flag: such lines go straight from
// the read buffer to the write buffer, their line ends made as `ends` says.
// False at the end of the file.
bool NextLineWithFlags(LineReader& in, LineWriter& out, CopiedEnds ends, std::string* line,
                       LineEnd* end) {
  return CopyLinesWithout('$', in, out, ends, line, end);
}

// A line without "$" holds no flag: it is written as it is, without a copy.
// `line_break` is what a licence "%" becomes inside it.
void WriteExpanded(LineWriter& out, const std::string& line, uint8_t options, LineEnd end,
                   LineEnd line_break) {
  if (line.find('$') == std::string::npos) {
    out.WriteLine(line, end);
  } else {
    uint16_t count;
    out.WriteLine(TRAITE_LIGNE(line, options, PROJECTDESC, count, LineEndBytes(line_break)), end);
  }
}

// How the lines that pass whole come out.
CopiedEnds CopiedEndsFor(LineEnds mode) {
  switch (mode) {
    case LineEnds::kCrLf: return CopiedEnds::kCrLf;
    case LineEnds::kLf: return CopiedEnds::kLf;
    case LineEnds::kKeep: return CopiedEnds::kAsRead;
  }
  return CopiedEnds::kCrLf;
}

// The line ends of what is written for a line read with `read_end`. Kept
// line ends: the lines written in place of a marker line end as it did; when
// it ended the file without a line end, so does the last of them, and the
// others take the file's first line end (LF when it has none).
OutputEnds EndsFor(LineEnds mode, LineEnd read_end, const LineReader& in) {
  switch (mode) {
    case LineEnds::kCrLf: return {LineEnd::kCrLf, LineEnd::kCrLf};
    case LineEnds::kLf: return {LineEnd::kLf, LineEnd::kLf};
    case LineEnds::kKeep: break;
  }
  if (read_end != LineEnd::kNone) return {read_end, read_end};
  LineEnd first = in.FirstLineEnd();
  return {first == LineEnd::kNone ? LineEnd::kLf : first, LineEnd::kNone};
}

void WriteHeader(LineWriter& out, uint8_t options, OutputEnds ends) {
  if (IsVerboseConsole(options)) WriteConsoleLine("-------> Header Flag found !");
  if (!PROJECTDESC.HEADER_STRINGS) return;
  const TStringList& lines = *PROJECTDESC.HEADER_STRINGS;
  for (size_t i = 0; i < lines.size(); ++i) {
    WriteExpanded(out, lines[i], options, i + 1 == lines.size() ? ends.last : ends.each, ends.each);
  }
}

// The include path starts one character after the marker, whatever that is.
void IncludeExternFile(const std::string& line, size_t marker_at, LineWriter& out, uint8_t options,
                       OutputEnds ends) {
  size_t path_at = marker_at + kExternMarker.size() + 1;
  std::string path = path_at < line.size() ? line.substr(path_at) : "";
  if (path.empty()) {
    WriteConsoleLine("-------> External File not specified !");
  } else if (CurrentPlatform().Stat(path) != FileKind::kRegular ||
             (g_rewrite_in_progress != nullptr && g_rewrite_in_progress->Writes(path))) {
    // A FIFO or device is no include: reading it could hang the run.
    WriteConsoleLine("-------> External File " + path + " not found !");
  } else {
    ADD_EXTERNFILE(path, out, options, ends);
  }
}

void CopyLines(LineReader& in, LineWriter& out, uint8_t options) {
  const LineEnds mode = PROJECTDESC.LINE_ENDS;
  const CopiedEnds copied = CopiedEndsFor(mode);
  std::string line;
  LineEnd read_end;
  while (NextLineWithFlags(in, out, copied, &line, &read_end)) {
    OutputEnds ends = EndsFor(mode, read_end, in);
    if (line.find(kHeaderMarker) != std::string::npos) {
      WriteHeader(out, options, ends);
      continue;
    }
    size_t extern_at = line.find(kExternMarker);
    if (extern_at != std::string::npos) {
      IncludeExternFile(line, extern_at, out, options, ends);
      continue;
    }
    // An ordinary line is its own last line.
    WriteExpanded(out, line, options, ends.last, ends.each);
  }
}

// What the console tells of a file that was not replaced; nothing when it was.
void ReportResult(RewriteResult result, const std::string& path) {
  switch (result) {
    case RewriteResult::kReplaced:
    case RewriteResult::kUnchanged: return;
    case RewriteResult::kChangedMeanwhile:
      WriteConsoleLine("-------> File " + path +
                       " was changed by another program, left as it is !");
      return;
    case RewriteResult::kAttributesRefused:
      WriteConsoleLine("-------> File " + path +
                       " has access rules or attributes that can't be copied, left unchanged !");
      return;
  }
}

// Streams the new text into the rewrite, which puts it in place of the
// source in one rename, or leaves the source untouched.
void Rewrite(FileRewrite& rewrite, const std::string& path, uint8_t options) {
  LineReader in(rewrite.Source(), path, kSiteSourceRead);
  std::string temp = TempFileName(path);
  g_rewrite_in_progress = &rewrite;
  try {
    LineWriter out(rewrite, temp);
    CopyLines(in, out, options);
    out.Close();
  } catch (...) {
    g_rewrite_in_progress = nullptr;
    throw;
  }
  g_rewrite_in_progress = nullptr;
  RewriteResult result;
  if (int err = rewrite.Commit(&result)) RaiseFileError(kSiteReplace, err, path);
  ReportResult(result, path);
}

}  // namespace

bool COMPLETE_FILE(const std::string& FICH_IN, uint8_t OPTIONS) {
  if (OPTIONS & CONSOLE_MODE) WriteConsoleLine("Processing " + FileNamePart(FICH_IN));
  // A link stays a link: the file it leads to is rewritten, beside itself.
  std::unique_ptr<FileRewrite> rewrite;
  if (int err = CurrentPlatform().BeginRewrite(FICH_IN, &rewrite)) {
    RaiseFileError(kSiteSourceOpen, err, FICH_IN);
  }
  PROJECTDESC.FILENAME = FICH_IN;
  if (!rewrite->SourceWritable()) {
    WriteConsoleLine("-------> File " + FICH_IN + " is read-only, left unchanged !");
    return true;
  }
  Rewrite(*rewrite, FICH_IN, OPTIONS);
  return true;
}

void ADD_EXTERNFILE(const std::string& FICHIER, LineWriter& FOUT, uint8_t OPTIONS,
                    OutputEnds ends) {
  std::unique_ptr<SequentialFile> file;
  if (CurrentPlatform().OpenRead(FICHIER, &file) != 0) {
    WriteConsoleLine("-------> Error opening external file \"" + FICHIER + "\" !");
    return;
  }
  LineReader in(std::move(file), FICHIER, kSiteIncludeRead);
  std::string line;
  LineEnd unused;  // included lines end as the marker line did
  if (ends.last == ends.each) {
    while (NextLineWithFlags(in, FOUT, CopiedEndsOf(ends.each), &line, &unused)) {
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

}  // namespace quillet
