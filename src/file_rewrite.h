// Replacing one file with new text, as one transaction over the file system:
// begun on a source, fed the new bytes in order, then committed; destroyed
// uncommitted, it leaves the source as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "directory_cache.h"
#include "platform/file_system.h"
#include "run_error.h"
#include "source_open.h"
#include "text_lines.h"

namespace quillet {

// The name the complete new text first takes beside the source: its
// extension replaced by ".$$$", or ".$$$" appended.
std::string TempFileName(const std::string& path);

// What became of a file rewrite at its commit.
enum class RewriteResult {
  kReplaced,           // the new text took the source's place
  kUnchanged,          // the new text equals the source: nothing was touched
  kReadOnly,           // the user, the bits or the system refuse to replace it
  kChangedMeanwhile,   // another program changed the source: it stays as that left it
  kAttributesRefused,  // its owner, ACL or another attribute could not be copied
};

// Which part of a file's access could not be copied.
enum class AccessPart { kNone, kOwner, kAcl, kAttribute, kMode };

struct RewriteOutcome {
  RewriteResult result = RewriteResult::kUnchanged;
  AccessPart refused = AccessPart::kNone;
  std::string refused_attribute;  // its name, for kAttribute
  // The path of the source's temporary name, taken by a file that was kept;
  // beside the file a symbolic link leads to, for a link.
  std::string taken_name;
  // The path under which the new text stayed when it could not be removed.
  std::string left_behind;
};

class FileRewrite : public NewText {
 public:
  // Opens `path` in its directory as OpenSourceFile does, and says why it
  // could not. The rewrite uses `file_system` and `dirs` until it is
  // destroyed.
  static std::optional<RunError> Begin(FileSystem& file_system, DirectoryCache& dirs,
                                       const std::string& path,
                                       std::unique_ptr<FileRewrite>* rewrite,
                                       const std::string& listed_root = "");
  ~FileRewrite() override;
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // The source's text, read once from its start. The new text is compared
  // with the bytes a read leaves in the caller's buffer, so the caller leaves
  // them as they are until its next read.
  SequentialFile& Source() { return source_reader_; }

  // The new text, in order. Nothing is written while it equals the source's
  // bytes: the temporary file is made at the first byte that differs.
  int Append(const char* data, size_t n) override;
  // The new text is complete.
  int Close() override;
  // Puts the new text in place of the source, unless it equals the source,
  // the source may not be replaced or was changed meanwhile, or its access
  // cannot be copied.
  // The error of a step that failed, for the path the rewrite was begun on.
  std::optional<RunError> Commit(RewriteOutcome* outcome);

  bool Writes(const std::string& path) override;
  // The owner of the source, whom the new text is for.
  unsigned Owner() const { return stamp_.uid; }
  // Gives up the new text now; returns the path it stayed under when it
  // could not be removed, "" when it is gone.
  std::string AbandonNow();

 private:
  class SourceReader : public SequentialFile {
   public:
    explicit SourceReader(FileRewrite* rewrite) : rewrite_(rewrite) {}
    int Read(char* buf, size_t n, size_t* got) override;
    int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override;

   private:
    FileRewrite* rewrite_;
  };

  FileRewrite(FileSystem& file_system, CachedDirectory& dir, std::string dir_prefix,
              std::string name);

  void Remember(const char* data, size_t n);
  void HoldPending();
  const char* BytesAt(uint64_t at, size_t* count) const;
  int SameAsSource(const char* data, size_t n, bool* same);
  int StartOutput();
  int CreateOutput();
  int Drop(RewriteResult why, RewriteOutcome* outcome);
  int CopyAccess(RewriteOutcome* outcome);
  int CopyAttributes(bool* any, RewriteOutcome* outcome);
  int SourceChanged(bool* changed);
  int Install(RewriteOutcome* outcome);
  int CommitSteps(RewriteOutcome* outcome);
  int LinkUnderFreeName();
  void NoteTakenName(int attempt, const std::string& name, int err);
  std::string CandidateName(int attempt);
  void Abandon(RewriteOutcome* outcome = nullptr);

  FileSystem& file_system_;
  CachedDirectory& dir_;
  SourceReader source_reader_{this};
  std::string dir_prefix_;  // the directory as the run names it, with its "/"; "" for none
  std::string name_;        // of the source, in its directory
  std::string path_;        // as the rewrite was begun on it
  std::unique_ptr<InputFile> source_;
  FileStamp stamp_;  // of the source when it was opened
  bool writable_ = false;

  uint64_t read_size_ = 0;  // bytes of the source read so far
  // The reader's buffer as the last read left it: the reader changes it only
  // by reading again.
  const char* last_read_ = nullptr;
  size_t last_read_size_ = 0;
  uint64_t last_read_at_ = 0;
  std::string held_;  // bytes of earlier reads from held_at_ on, not yet compared
  uint64_t held_at_ = 0;
  uint64_t output_size_ = 0;  // bytes of new text taken so far
  bool differs_ = false;      // the new text is not the source's
  // None while the new text equals the source's start.
  std::unique_ptr<OutputFile> output_;
  bool source_changed_ = false;   // found while the new text was taken
  std::string output_name_;       // set once the output has a name
  bool temp_name_taken_ = false;  // by a file that is kept
};

}  // namespace quillet
