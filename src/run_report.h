// What the engine tells of a run as it goes: the search, each file, its
// header, includes and flags, and what became of it. The engine only tells;
// a program decides what each event shows, and where (quillet's console
// report, quillet-diff's own).
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

struct RewriteOutcome;

// Why an include marker line was dropped.
enum class IncludeTrouble {
  kNotNamed,   // the line names no file
  kNotFound,   // nothing readable is there, or it is the file being written
  kNotOpened,  // it could not be opened, or its owner may not read it
};

struct IncludeLeftOut {
  std::string file;     // the file whose marker line it was
  std::string include;  // "" for kNotNamed
  IncludeTrouble trouble;
  std::string why;  // for kNotOpened: the system's words, or the refusal
};

class RunReport {
 public:
  virtual ~RunReport() = default;

  // Whether the events of each line are wanted too: the header marker, the
  // flags counted, how a stamped header was found.
  virtual bool WantsDetail() const { return false; }

  // The recursive search: `files` says which files it looks for.
  virtual void SearchStarted(const std::string& /*files*/, const std::string& /*dir*/) {}
  virtual void FileFound(const std::string& /*path*/) {}
  // A directory the search could not open or list, and passed over.
  virtual void DirectoryUnlisted(const std::string& /*path*/, int /*err*/) {}
  virtual void SearchFinished(size_t /*count*/) {}

  // Once, before the first file: a header that cannot be looked for.
  virtual void RefreshNotice(const std::string& /*line*/) {}

  // One file, in order: started, then the events of its lines, then done.
  virtual void FileStarted(const std::string& /*path*/) {}
  virtual void FileNotRegular(const std::string& /*path*/) {}
  virtual void HeaderMarkerFound() {}
  virtual void FlagsReplaced(unsigned /*count*/) {}
  // A stamped header found: already as now, or refreshed.
  virtual void StampedHeaderFound(bool /*up_to_date*/) {}
  virtual void HeaderAdded() {}
  virtual void IncludeDropped(const IncludeLeftOut& /*what*/) {}
  // An include read whole: how many bytes, and their hash.
  virtual void IncludeTaken(const std::string& /*path*/, uint64_t /*size*/, uint64_t /*hash*/) {}
  // What became of a file that was opened: replaced, unchanged or left.
  virtual void FileDone(const std::string& /*path*/, const RewriteOutcome& /*outcome*/) {}
  // A new text stayed under `path` and could not be removed.
  virtual void NewTextLeftBehind(const std::string& /*path*/) {}
};

}  // namespace quillet
