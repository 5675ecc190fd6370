// Files read whole or line by line through the file system.
#include "read_file.h"

namespace quillet {

// Each byte read is folded into the hash in order, xor then multiply by the 64-bit FNV prime, so
// the same bytes in another order give another hash; a failed read returns before `size_` or
// `hash_` change.
int CountedFile::Read(char* buf, size_t n, size_t* got) {
  int err = inner_.Read(buf, n, got);
  if (err != 0) return err;
  for (size_t i = 0; i < *got; ++i) {
    hash_ ^= static_cast<unsigned char>(buf[i]);
    hash_ *= 1099511628211ULL;
  }
  size_ += *got;
  return 0;
}

int OpenForReading(FileSystem& file_system, const std::string& path,
                   std::unique_ptr<SequentialFile>* file) {
  std::unique_ptr<InputFile> opened;
  if (int err = file_system.OpenRead(path, &opened)) return err;
  *file = std::make_unique<FileReader>(std::move(opened));
  return 0;
}

int ReadWholeFile(FileSystem& file_system, const std::string& path, std::string* contents) {
  std::unique_ptr<SequentialFile> file;
  if (int err = OpenForReading(file_system, path, &file)) return err;
  contents->clear();
  // The text is gathered 64 KiB at a time until a read gives 0 bytes; `contents` is cleared only
  // once the open has succeeded, and a read error leaves the part read so far in it.
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (int err = file->Read(buf, sizeof buf, &got)) return err;
    if (got == 0) return 0;
    contents->append(buf, got);
  }
}

}  // namespace quillet
