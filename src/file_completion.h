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
#include "text_lines.h"

namespace quillet {

constexpr std::string_view kHeaderMarker = "$ADD_HEADER$";
constexpr std::string_view kExternMarker = "$EXTERN_FILE$";

// What the files of one run share: the file system they are replaced through,
// and the directory kept open from one file to the next.
struct RunContext {
  explicit RunContext(FileSystem& fs) : file_system(fs), dirs(fs), readers(fs) {}
  FileSystem& file_system;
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

// The line that passes over a listed file that is no longer a regular file.
std::string NotRegularLine(const std::string& path);

// Told of every include of a file's new text, for a caller that must know
// what each one gave (quillet-diff); the new text goes on as the console says.
class IncludeWatch {
 public:
  virtual ~IncludeWatch() = default;
  // An include left out, its marker line dropped; `path` is "" when the
  // line names none.
  virtual void LeftOut(const std::string& path, const std::string& why) = 0;
  // An include read whole: how many bytes, and their hash.
  virtual void Taken(const std::string& path, uint64_t size, uint64_t hash) = 0;
};

// What refreshing or adding headers needs, when the description asks for it
// and a header can be told from ordinary code; the console says once of a
// header that cannot.
std::optional<HeaderRefresh> RefreshForRun(uint8_t options, const std::string& desc_path);

// Rewrites one source file in place with its header and flags.
bool COMPLETE_FILE(const std::string& FICH_IN, uint8_t OPTIONS, RunContext& run);

// What completing one file needs: where its lines come from and go to, and
// how they end. PROJECTDESC.FILENAME names the file.
struct FileJob {
  LineReader& in;
  LineWriter& out;
  NewText& sink;  // what `out` writes to
  uint8_t options;
  LineEnds mode;
  const HeaderRefresh* refresh = nullptr;  // stamped headers are refreshed
  // The owner of the file, when not the run's user: an include goes in only
  // if this owner could read it.
  const Reader* owner = nullptr;
  IncludeWatch* watch = nullptr;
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
void WriteTemplate(LineWriter& out, uint8_t options, OutputEnds ends);

// Copies an include file into the output with its flags replaced, each line
// ended as `ends` says; for `job`'s owner and watch when given.
void ADD_EXTERNFILE(const std::string& FICHIER, LineWriter& FOUT, uint8_t OPTIONS, OutputEnds ends,
                    const FileJob* job = nullptr);

}  // namespace quillet
