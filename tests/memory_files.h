// Files in memory, for the tests, the benchmarks and the fuzz targets: a
// reader that hands out bytes in reads of a chosen size, and a writer that
// keeps (or drops) what it is given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "text_lines.h"

namespace quillet::testing {

class MemoryReader : public SequentialFile {
 public:
  // `data` must outlive the reader.
  explicit MemoryReader(std::string_view data, size_t chunk = std::string_view::npos)
      : data_(data), chunk_(chunk) {}
  int Read(char* buf, size_t n, size_t* got) override {
    *got = std::min({n, data_.size() - pos_, chunk_});
    std::memcpy(buf, data_.data() + pos_, *got);
    pos_ += *got;
    return 0;
  }
  int ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) override {
    size_t at = std::min<size_t>(offset, data_.size());
    *got = std::min({n, data_.size() - at, chunk_});
    std::memcpy(buf, data_.data() + at, *got);
    return 0;
  }

 private:
  std::string_view data_;
  size_t chunk_;
  size_t pos_ = 0;
};

class MemoryWriter : public NewText {
 public:
  // Appends to `sink`; nullptr drops the bytes.
  explicit MemoryWriter(std::string* sink) : sink_(sink) {}
  int Append(const char* data, size_t n) override {
    if (sink_ != nullptr) sink_->append(data, n);
    return 0;
  }
  int Close() override {
    closed_ = true;
    return 0;
  }
  bool closed() const { return closed_; }

 private:
  std::string* sink_;
  bool closed_ = false;
};

}  // namespace quillet::testing
