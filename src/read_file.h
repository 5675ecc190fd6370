// Files read whole or line by line through the platform: the description
// and the includes.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "text_lines.h"

namespace quillet {

// An open file, read from its start and closed with the object.
class PlatformFile : public SequentialFile {
 public:
  PlatformFile(Platform& platform, int fd) : platform_(platform), fd_(fd) {}
  ~PlatformFile() override { platform_.Close(fd_); }
  PlatformFile(const PlatformFile&) = delete;
  PlatformFile& operator=(const PlatformFile&) = delete;
  int Read(char* buf, size_t n, size_t* got) override { return platform_.Read(fd_, buf, n, got); }
  int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override {
    return platform_.ReadAt(fd_, buf, n, offset, got);
  }

 private:
  Platform& platform_;
  int fd_;
};

int OpenForReading(Platform& platform, const std::string& path,
                   std::unique_ptr<SequentialFile>* file);
int ReadWholeFile(Platform& platform, const std::string& path, std::string* contents);

}  // namespace quillet
