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

// Reads through another file and keeps the length and a hash of the bytes
// read in order, so that two reads of a file can be told apart.
class CountedFile : public SequentialFile {
 public:
  explicit CountedFile(SequentialFile& inner) : inner_(inner) {}
  int Read(char* buf, size_t n, size_t* got) override;
  int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override {
    return inner_.ReadAhead(offset, buf, n, got);
  }
  uint64_t size() const { return size_; }
  uint64_t hash() const { return hash_; }

 private:
  SequentialFile& inner_;
  uint64_t size_ = 0;
  uint64_t hash_ = 14695981039346656037ULL;  // FNV-1a, 64 bits
};

int OpenForReading(Platform& platform, const std::string& path,
                   std::unique_ptr<SequentialFile>* file);
int ReadWholeFile(Platform& platform, const std::string& path, std::string* contents);

}  // namespace quillet
