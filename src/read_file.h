// Files read whole or line by line through the file system: the description
// and the includes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "text_lines.h"

namespace quillet {

// An open file read as lines, from its start.
class FileReader : public SequentialFile {
 public:
  // Reads `file`, which the caller keeps and which must outlive the reader.
  explicit FileReader(InputFile& file) : file_(&file) {}
  explicit FileReader(std::unique_ptr<InputFile> file) : owned_(std::move(file)), file_(&*owned_) {}
  int Read(char* buf, size_t n, size_t* got) override { return file_->Read(buf, n, got); }
  int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override {
    return file_->ReadAt(buf, n, offset, got);
  }

 private:
  std::unique_ptr<InputFile> owned_;
  InputFile* file_;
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

int OpenForReading(FileSystem& file_system, const std::string& path,
                   std::unique_ptr<SequentialFile>* file);
int ReadWholeFile(FileSystem& file_system, const std::string& path, std::string* contents);

}  // namespace quillet
