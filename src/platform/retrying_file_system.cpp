// The one retry policy of interrupted calls.
#include "platform/retrying_file_system.h"

#include <cerrno>

namespace quillet {
namespace {

// The one place that knows EINTR.
template <typename Call>
int Retry(Call call) {
  // Calls `call` until it returns anything but EINTR, 0 included, and returns that result.
  int err;
  do err = call();
  while (err == EINTR);
  return err;
}

// The same for a call that moves `n` bytes in pieces, `call(done, &more)`
// going on after the first `done` and telling how many more it moved.
template <typename Count, typename Call>
int RetryFrom(Count* done, Call call) {
  *done = 0;
  // *done adds up the bytes of every attempt, and each new attempt starts after them. A 100-byte
  // write that moves 40 and returns EINTR is made again for the last 60 at position 40, ending
  // with *done at 100. On any other error, *done still holds what moved.
  return Retry([&] {
    Count more = 0;
    int err = call(*done, &more);
    *done += more;
    return err;
  });
}

class RetryingInputFile : public InputFileWrapper {
 public:
  using InputFileWrapper::InputFileWrapper;
  // Read has no count of earlier progress, so an interrupted read is made again whole, with the
  // same buffer.
  int Read(char* buf, size_t n, size_t* got) override {
    return Retry([&] { return target().Read(buf, n, got); });
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    // Each attempt reads into buf + done at offset + done, so bytes already read are kept and not
    // fetched twice.
    return RetryFrom(got, [&](size_t done, size_t* more) {
      return target().ReadAt(buf + done, n - done, offset + done, more);
    });
  }
  int Stat(FileStamp* stamp) override {
    return Retry([&] { return target().Stat(stamp); });
  }
  int ListAttributes(std::vector<std::string>* names) override {
    return Retry([&] { return target().ListAttributes(names); });
  }
  int GetAttribute(const std::string& name, std::string* value) override {
    return Retry([&] { return target().GetAttribute(name, value); });
  }
  int ResolvedPath(std::string* path) override {
    return Retry([&] { return target().ResolvedPath(path); });
  }
};

class RetryingOutputFile : public OutputFileWrapper {
 public:
  using OutputFileWrapper::OutputFileWrapper;
  int Write(const char* data, size_t n, size_t* done) override {
    return RetryFrom(done, [&](size_t before, size_t* more) {
      return target().Write(data + before, n - before, more);
    });
  }
  int Copy(InputFile& from, uint64_t offset, uint64_t n, uint64_t* done) override {
    // The target receives the input Unwrapped returns rather than the RetryingInputFile it was
    // handed.
    InputFile& source = InputFileWrapper::Unwrapped(from);
    return RetryFrom(done, [&](uint64_t before, uint64_t* more) {
      return target().Copy(source, offset + before, n - before, more);
    });
  }
  int ReadAt(char* buf, size_t n, uint64_t offset, size_t* got) override {
    return RetryFrom(got, [&](size_t done, size_t* more) {
      return target().ReadAt(buf + done, n - done, offset + done, more);
    });
  }
  int Flush() override {
    return Retry([&] { return target().Flush(); });
  }
  int Stat(FileStamp* stamp) override {
    return Retry([&] { return target().Stat(stamp); });
  }
  int ListAttributes(std::vector<std::string>* names) override {
    return Retry([&] { return target().ListAttributes(names); });
  }
  int SetAttribute(const std::string& name, const std::string& value) override {
    return Retry([&] { return target().SetAttribute(name, value); });
  }
  int RemoveAttribute(const std::string& name) override {
    return Retry([&] { return target().RemoveAttribute(name); });
  }
  int SetOwner(unsigned uid, unsigned gid) override {
    return Retry([&] { return target().SetOwner(uid, gid); });
  }
  int SetMode(unsigned mode) override {
    return Retry([&] { return target().SetMode(mode); });
  }
  int LinkInto(Directory& dir, const std::string& name) override {
    // As with Copy, the target gets the directory Unwrapped returns rather than the wrapper.
    Directory& into = DirectoryWrapper::Unwrapped(dir);
    return Retry([&] { return target().LinkInto(into, name); });
  }
  int IsNamedBy(const std::string& path, bool* names) override {
    return Retry([&] { return target().IsNamedBy(path, names); });
  }
};

// Wraps a file the target opened, unless the call failed.
template <typename Wrapper, typename Object>
int Wrapped(int err, std::unique_ptr<Object>* object) {
  // On success, the object the target made is moved into a new Wrapper, so every call on it
  // retries as well. On failure, *object stays as the target left it.
  if (err == 0) *object = std::make_unique<Wrapper>(std::move(*object));
  return err;
}

// Subdirectories and files opened through it come back wrapped, so retrying reaches every object
// reached from it.
class RetryingDirectory : public DirectoryWrapper {
 public:
  using DirectoryWrapper::DirectoryWrapper;
  int List(std::vector<DirEntry>* entries) override {
    return Retry([&] { return target().List(entries); });
  }
  int OpenSubdirectory(const std::string& name, std::unique_ptr<Directory>* sub) override {
    return Wrapped<RetryingDirectory>(Retry([&] { return target().OpenSubdirectory(name, sub); }),
                                      sub);
  }
  int Traits(DirectoryTraits* traits) override {
    return Retry([&] { return target().Traits(traits); });
  }
  int OpenSource(const std::string& name, std::unique_ptr<InputFile>* file) override {
    return Wrapped<RetryingInputFile>(Retry([&] { return target().OpenSource(name, file); }), file);
  }
  int StatName(const std::string& name, FileStamp* stamp) override {
    return Retry([&] { return target().StatName(name, stamp); });
  }
  int MayWrite(const std::string& name, const FileStamp& stamp, bool* may) override {
    return Retry([&] { return target().MayWrite(name, stamp, may); });
  }
  int CreateUnnamed(unsigned mode, std::unique_ptr<OutputFile>* file) override {
    return Wrapped<RetryingOutputFile>(Retry([&] { return target().CreateUnnamed(mode, file); }),
                                       file);
  }
  int CreateNamed(const std::string& name, std::unique_ptr<OutputFile>* file) override {
    return Wrapped<RetryingOutputFile>(Retry([&] { return target().CreateNamed(name, file); }),
                                       file);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Retry([&] { return target().Rename(from, to); });
  }
  int Unlink(const std::string& name) override {
    return Retry([&] { return target().Unlink(name); });
  }
};

}  // namespace

// Path calls are retried whole with the same arguments; OpenRead and OpenDirectory also wrap what
// they open.
int RetryingFileSystem::StatPath(const std::string& path, FileKind* kind) {
  return Retry([&] { return target().StatPath(path, kind); });
}

int RetryingFileSystem::ResolveLinks(const std::string& path, std::string* resolved) {
  return Retry([&] { return target().ResolveLinks(path, resolved); });
}

int RetryingFileSystem::StatPathStamp(const std::string& path, FileStamp* stamp) {
  return Retry([&] { return target().StatPathStamp(path, stamp); });
}

int RetryingFileSystem::GetPathAttribute(const std::string& path, const std::string& name,
                                         std::string* value) {
  return Retry([&] { return target().GetPathAttribute(path, name, value); });
}

int RetryingFileSystem::OpenRead(const std::string& path, std::unique_ptr<InputFile>* file) {
  return Wrapped<RetryingInputFile>(Retry([&] { return target().OpenRead(path, file); }), file);
}

int RetryingFileSystem::OpenDirectory(const std::string& path, std::unique_ptr<Directory>* dir) {
  return Wrapped<RetryingDirectory>(Retry([&] { return target().OpenDirectory(path, dir); }), dir);
}

int RetryingFileSystem::GroupsOf(unsigned uid, std::vector<unsigned>* groups) {
  return Retry([&] { return target().GroupsOf(uid, groups); });
}

// bytes.substr(before) hands the target only the part not yet written, so an interrupted write
// neither skips nor repeats bytes.
int RetryingConsole::WriteOut(std::string_view bytes, size_t* done) {
  return RetryFrom(done, [&](size_t before, size_t* more) {
    return target_.WriteOut(bytes.substr(before), more);
  });
}

int RetryingConsole::WriteErr(std::string_view bytes, size_t* done) {
  return RetryFrom(done, [&](size_t before, size_t* more) {
    return target_.WriteErr(bytes.substr(before), more);
  });
}

}  // namespace quillet
