// Completing source files: the header marker, the include marker and the
// flags of every other line, written as a new text of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "directory_cache.h"
#include "header_refresh.h"
#include "platform/file_system.h"
#include "read_access.h"
#include "run_error.h"
#include "run_report.h"
#include "run_settings.h"
#include "text_lines.h"

namespace quillet {

constexpr std::string_view kHeaderMarker = "$ADD_HEADER$";
constexpr std::string_view kExternMarker = "$EXTERN_FILE$";

// What the files of one run share: the run's settings, and the directory
// kept open from one file to the next.
struct RunContext {
  explicit RunContext(const RunSettings& s) : settings(s), dirs(s.files), readers(s.files) {}
  const RunSettings& settings;
  DirectoryCache dirs;
  std::optional<HeaderRefresh> refresh;  // when stamped headers are refreshed
  // Files dealt with so far, in list order: replaced, found unchanged or
  // left alone. A run that ends early has not processed the ones after them.
  size_t files_done = 0;
  // The last file done began with an LF line end and was replaced with CR LF
  // ones.
  bool lf_made_crlf = false;
  // What the paths of a search start with; "" when the user named the file.
  std::string listed_root;
  ReaderCache readers;  // the owners of the files, when not the run's user
};

// What refreshing or adding headers needs, when the description asks for it
// and a header can be told from ordinary code; the report is told once of a
// header that cannot.
std::optional<HeaderRefresh> RefreshForRun(const RunSettings& settings,
                                           const std::string& desc_path);

// Rewrites one source file in place with its header and flags; the error
// that ends the run when one does, the file then left as it was.
std::optional<RunError> COMPLETE_FILE(const std::string& FICH_IN, RunContext& run);

// What completing one file needs: the run, the file's path, where its lines
// come from and go to, and where its events are told.
struct FileJob {
  FileJob(const RunSettings& run, const std::string& path, RunReport& report, LineReader& in,
          LineWriter& out, NewText& sink)
      : run(run),
        path(path),
        report(report),
        in(in),
        out(out),
        sink(sink),
        mode(run.description.LINE_ENDS),
        values{run.description, path, run.dates} {}
  const RunSettings& run;
  const std::string& path;
  RunReport& report;
  LineReader& in;
  LineWriter& out;
  NewText& sink;  // what `out` writes to
  LineEnds mode;
  const HeaderRefresh* refresh = nullptr;  // stamped headers are refreshed
  // The owner of the file, when not the run's user: an include goes in only
  // if this owner could read it.
  const Reader* owner = nullptr;
  FlagValues values;
};

// Writes the new text of the file `job.in` reads: the header for a header
// marker line, an include's lines for an include marker line, every other
// line with its flags replaced.
void WriteNewText(const FileJob& job);

// Writes what one line read becomes when it holds a "$": a marker's lines,
// or the line with its flags replaced.
void WriteLineWithFlags(const FileJob& job, const std::string& line, LineEnd read_end);

// Before the lines of a file are written: a file without a marker or a
// header gets one, as the description asks; a file without a marker has
// the header stamped earlier brought up to date, the lines before and after
// it written as without refreshing. Returns false at the end of the file.
bool WriteRefreshingHeader(const FileJob& job);

// Writes the template's lines, flags replaced, ended as `ends` says.
void WriteTemplate(const FileJob& job, OutputEnds ends);

// Copies an include file into the job's output with its flags replaced,
// each line ended as `ends` says; only what the job's owner could read.
void ADD_EXTERNFILE(const std::string& FICHIER, const FileJob& job, OutputEnds ends);

}  // namespace quillet
