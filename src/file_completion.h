// Completing source files: the header marker, the include marker and the
// flags of every other line, written as a new text of the file.
#pragma once

#include <cstdint>
#include <string>

#include "directory_cache.h"
#include "platform/platform.h"
#include "text_lines.h"

namespace quillet {

// What the files of one run share: the platform they are replaced through,
// and the directory kept open from one file to the next.
struct RunContext {
  explicit RunContext(Platform& p) : platform(p), dirs(p) {}
  Platform& platform;
  DirectoryCache dirs;
};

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
};

// Writes the new text of the file `job.in` reads: the header for a header
// marker line, an include's lines for an include marker line, every other
// line with its flags replaced.
void WriteNewText(const FileJob& job);

// Copies an include file into the output with its flags replaced, each line
// ended as `ends` says.
void ADD_EXTERNFILE(const std::string& FICHIER, LineWriter& FOUT, uint8_t OPTIONS, OutputEnds ends);

}  // namespace quillet
