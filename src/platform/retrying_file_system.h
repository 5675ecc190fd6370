// Interrupted calls retried, all of them here and nowhere else: a signal
// that the process handles and survives (a job-control stop, a host's timer)
// must not end the run, pass a file over or make an include look missing.
// A call that moves bytes in pieces (a long write, a copy) goes on from
// where the signal stopped it, since a retry from the start would repeat
// bytes. It wraps whatever file system it is given, so that a test's fake
// underneath can interrupt any call and see it made again.
#pragma once

#include "platform/console.h"
#include "platform/file_system_wrapper.h"

namespace quillet {

class RetryingFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  int StatPath(const std::string& path, FileKind* kind) override;
  int ResolveLinks(const std::string& path, std::string* target) override;
  int StatPathStamp(const std::string& path, FileStamp* stamp) override;
  int GetPathAttribute(const std::string& path, const std::string& name,
                       std::string* value) override;
  int OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) override;
  int OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) override;
  int GroupsOf(unsigned uid, std::vector<unsigned>* groups) override;
};

class RetryingConsole : public Console {
 public:
  explicit RetryingConsole(Console& target) : target_(target) {}
  int WriteOut(std::string_view bytes, size_t* done) override;
  int WriteErr(std::string_view bytes, size_t* done) override;

 private:
  Console& target_;
};

}  // namespace quillet
