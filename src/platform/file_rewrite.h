// Replacing one file with new text, as one transaction: begun on a source,
// fed the new bytes in order, then committed; destroyed uncommitted, it
// leaves the source as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/rewrite_calls.h"

namespace quillet {

// The name the complete new text first takes beside the source: its
// extension replaced by ".$$$", or ".$$$" appended.
std::string TempFileName(const std::string& path);

class FileRewrite : public WritableFile {
 public:
  // Opens `path` (the file a symbolic link leads to, for a link) and its
  // directory. The rewrite uses `calls` until it is destroyed.
  static int Begin(RewriteCalls& calls, const std::string& path,
                   std::unique_ptr<FileRewrite>* rewrite);
  ~FileRewrite() override;
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // The source's text, read once from its start. The new text is compared
  // with the bytes a read leaves in the caller's buffer, so the caller leaves
  // them as they are until its next read.
  SequentialFile& Source() { return source_; }
  bool SourceWritable() const { return writable_; }

  // The new text, in order. Nothing is written while it equals the source's
  // bytes: the temporary file is made at the first byte that differs.
  int Append(const char* data, size_t n) override;
  // The new text is complete.
  int Close() override;
  // Puts the new text in place of the source, unless it equals the source,
  // the source was changed meanwhile, or its attributes cannot be copied.
  int Commit(RewriteResult* result);

  // True when `path` names the file being written, which is no include.
  bool Writes(const std::string& path);

 private:
  class HeldSignals;
  class SourceReader : public SequentialFile {
   public:
    explicit SourceReader(FileRewrite* rewrite) : rewrite_(rewrite) {}
    int Read(char* buf, size_t n, size_t* got) override;

   private:
    FileRewrite* rewrite_;
  };

  FileRewrite(RewriteCalls& calls, std::string name);

  void Remember(const char* data, size_t n);
  void HoldPending();
  const char* BytesAt(uint64_t at, size_t* count) const;
  int SameAsSource(const char* data, size_t n, bool* same);
  int StartOutput();
  int CreateOutput();
  int Drop(RewriteResult why, RewriteResult* result);
  int CopyAccess(bool* copied);
  int SourceChanged(bool* changed);
  int Install();
  int LinkUnderFreeName();
  std::string CandidateName(int attempt);
  void Abandon();

  RewriteCalls& calls_;
  SourceReader source_{this};
  std::string name_;  // of the source, in its directory
  int dir_ = -1;
  int source_fd_ = -1;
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
  uint64_t output_size_ = 0;     // bytes of new text taken so far
  int output_fd_ = -1;           // -1 while the new text equals the source's start
  bool source_changed_ = false;  // found while the new text was taken
  std::string output_name_;      // set once the output has a name
};

}  // namespace quillet
