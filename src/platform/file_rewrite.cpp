#include "platform/file_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace quillet {
namespace {

constexpr size_t kCompareChunk = size_t{64} * 1024;
// Source bytes held for the comparison at the most.
constexpr size_t kMostHeld = size_t{4} * 1024 * 1024;
// Free names tried for the complete file before the run gives up on it.
constexpr int kNameAttempts = 100;
constexpr const char* kAccessAcl = "system.posix_acl_access";

bool NameTaken(int err) { return err == EEXIST || err == ENAMETOOLONG; }
bool NoAttributes(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string TempFileName(const std::string& path) {
  size_t mark = path.find_last_of("\\/:.");
  if (mark != std::string::npos && path[mark] == '.') return path.substr(0, mark) + ".$$$";
  return path + ".$$$";
}

int FileRewrite::Begin(RewriteCalls& calls, const std::string& path,
                       std::unique_ptr<FileRewrite>* rewrite) {
  std::string target;
  if (int err = calls.ResolveLinks(path, &target)) return err;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, std::max<size_t>(slash, 1));
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::unique_ptr<FileRewrite> made(new FileRewrite(calls, name));
  if (int err = calls.OpenDirectory(dir, &made->dir_)) return err;
  if (int err = calls.OpenSource(made->dir_, name, &made->source_fd_)) return err;
  if (int err = calls.StatOpen(made->source_fd_, &made->stamp_)) return err;
  made->writable_ = calls.MayWrite(made->dir_, name, made->stamp_);
  *rewrite = std::move(made);
  return 0;
}

FileRewrite::FileRewrite(RewriteCalls& calls, std::string name)
    : calls_(calls), name_(std::move(name)) {}

FileRewrite::~FileRewrite() {
  Abandon();
  if (source_fd_ >= 0) calls_.Close(source_fd_);
  if (dir_ >= 0) calls_.Close(dir_);
}

void FileRewrite::Abandon() {
  // An unnamed output vanishes with its handle; a named one must go by name.
  if (!output_name_.empty()) calls_.Unlink(dir_, output_name_);
  output_name_.clear();
  if (output_fd_ >= 0) calls_.Close(output_fd_);
  output_fd_ = -1;
}

int FileRewrite::SourceReader::Read(char* buf, size_t n, size_t* got) {
  rewrite_->HoldPending();
  int err = rewrite_->calls_.Read(rewrite_->source_fd_, buf, n, got);
  if (err == 0) rewrite_->Remember(buf, *got);
  return err;
}

// While the new text still equals the source, it is compared with the bytes
// already read: those of the last read, in the reader's own buffer, and
// those of earlier reads that it had not reached yet, kept here. The source
// is read once.
void FileRewrite::Remember(const char* data, size_t n) {
  if (n == 0) return;  // the end: the last bytes read are still in place
  last_read_ = data;
  last_read_size_ = n;
  last_read_at_ = read_size_;
  read_size_ += n;
}

// Keeps what the new text has not reached of the last read, before the
// reader reads over it. At the source's end there is nothing to read over,
// and a small file is compared in the reader's buffer without a copy.
void FileRewrite::HoldPending() {
  if (last_read_ == nullptr) return;
  const char* data = last_read_;
  uint64_t at = last_read_at_;
  size_t n = last_read_size_;
  if (read_size_ >= stamp_.size) return;
  last_read_ = nullptr;
  if (output_fd_ >= 0) return;
  uint64_t passed = output_size_ > held_at_ ? output_size_ - held_at_ : 0;
  if (passed >= held_.size()) {
    held_.clear();
  } else if (passed * 2 >= held_.size()) {
    held_.erase(0, passed);
    held_at_ += passed;
  }
  if (output_size_ > at) {
    size_t skip = static_cast<size_t>(std::min<uint64_t>(output_size_ - at, n));
    data += skip;
    at += skip;
    n -= skip;
  }
  // A new text far behind (a long marker line dropped) reads back what it
  // reaches later instead of holding it all.
  if (held_.empty() || held_at_ + held_.size() != at || held_.size() + n > kMostHeld) {
    held_.clear();
    held_at_ = at;
  }
  held_.append(data, n);
}

// The source's bytes at `at` that are at hand, and how many; nullptr when
// none are.
const char* FileRewrite::BytesAt(uint64_t at, size_t* count) const {
  if (at >= held_at_ && at < held_at_ + held_.size()) {
    *count = static_cast<size_t>(held_at_ + held_.size() - at);
    return held_.data() + (at - held_at_);
  }
  if (last_read_ != nullptr && at >= last_read_at_ && at < last_read_at_ + last_read_size_) {
    *count = static_cast<size_t>(last_read_at_ + last_read_size_ - at);
    return last_read_ + (at - last_read_at_);
  }
  return nullptr;
}

int FileRewrite::Append(const char* data, size_t n) {
  if (source_changed_) return 0;  // the new text is dropped anyway
  if (output_fd_ < 0) {
    bool same = false;
    if (int err = SameAsSource(data, n, &same)) return err;
    if (same) {
      output_size_ += n;
      return 0;
    }
    if (int err = StartOutput()) return err;
    if (source_changed_) return 0;
  }
  if (int err = calls_.Write(output_fd_, data, n)) return err;
  output_size_ += n;
  return 0;
}

// Compares with the source's bytes at the same place: those at hand from the
// reading, and the others read back (the new text ahead of the reading, or
// far behind it). A rewrite that changes nothing writes nothing.
int FileRewrite::SameAsSource(const char* data, size_t n, bool* same) {
  *same = false;
  if (output_size_ + n > stamp_.size) return 0;
  std::vector<char> chunk;
  for (size_t done = 0; done < n;) {
    uint64_t at = output_size_ + done;
    size_t count = 0;
    const char* source = BytesAt(at, &count);
    if (source == nullptr) {
      chunk.resize(std::min(n - done, kCompareChunk));
      if (int err = calls_.ReadAt(source_fd_, chunk.data(), chunk.size(), at, &count)) return err;
      if (count != chunk.size()) return 0;
      source = chunk.data();
    }
    count = std::min(count, n - done);
    if (std::memcmp(source, data + done, count) != 0) return 0;
    done += count;
  }
  *same = true;
  return 0;
}

// The first byte that differs: the output is made, and the part of the source
// that the new text repeated so far is copied into it.
int FileRewrite::StartOutput() {
  held_.clear();
  held_.shrink_to_fit();
  last_read_ = nullptr;
  if (int err = CreateOutput()) return err;
  int err = calls_.CopyPrefix(source_fd_, output_fd_, output_size_);
  if (err == ENODATA) {
    // Another program shortened the source since the new text matched it.
    source_changed_ = true;
    Abandon();
    return 0;
  }
  return err;
}

int FileRewrite::CreateOutput() {
  int err = calls_.CreateUnnamed(dir_, &output_fd_);
  if (err != EOPNOTSUPP) return err;
  // Without unnamed files the output is named from the start, and the
  // platform removes it should a signal end the run.
  for (int attempt = 0;; ++attempt) {
    std::string name = CandidateName(attempt);
    err = calls_.CreateNamed(dir_, name, &output_fd_);
    if (err == 0) output_name_ = name;
    if (!NameTaken(err) || attempt + 1 == kNameAttempts) return err;
  }
}

int FileRewrite::Close() {
  if (source_changed_ || output_fd_ < 0) return 0;
  return calls_.Flush(output_fd_);
}

int FileRewrite::Commit(RewriteResult* result) {
  if (!source_changed_ && output_fd_ < 0) {
    if (output_size_ == stamp_.size) {
      *result = RewriteResult::kUnchanged;
      return 0;
    }
    // The new text is the source's start, shorter: it differs after all.
    if (int err = StartOutput()) return err;
    if (int err = Close()) return err;
  }
  if (source_changed_) return Drop(RewriteResult::kChangedMeanwhile, result);
  bool copied = false;
  if (int err = CopyAccess(&copied)) return err;
  if (!copied) return Drop(RewriteResult::kAttributesRefused, result);
  bool changed = false;
  if (int err = SourceChanged(&changed)) return err;
  if (changed) return Drop(RewriteResult::kChangedMeanwhile, result);
  if (int err = Install()) return err;
  *result = RewriteResult::kReplaced;
  return 0;
}

// Leaves the source as it is, for the reason given.
int FileRewrite::Drop(RewriteResult why, RewriteResult* result) {
  *result = why;
  Abandon();
  return 0;
}

// Gives the output the access and labels of the source: its owner and group,
// its ACL and every other attribute, then its mode bits. Anything that cannot
// be copied leaves *copied false, and the source stays as it is: access never
// widens, and nobody's is taken away.
int FileRewrite::CopyAccess(bool* copied) {
  *copied = false;
  FileStamp made;
  if (int err = calls_.StatOpen(output_fd_, &made)) return err;
  // A directory's set-group-id bit or the user's own ids gave the new file its
  // owner; only root may give another user's file back to that user.
  if ((made.uid != stamp_.uid || made.gid != stamp_.gid) &&
      calls_.SetOwner(output_fd_, stamp_.uid, stamp_.gid) != 0) {
    return 0;
  }
  std::vector<std::string> wanted;
  std::vector<std::string> inherited;  // a directory's default ACL, a label
  int err = calls_.ListAttributes(source_fd_, &wanted);
  if (err != 0 && !NoAttributes(err)) return 0;
  err = calls_.ListAttributes(output_fd_, &inherited);
  if (err != 0 && !NoAttributes(err)) return 0;
  for (const std::string& name : inherited) {
    // A default ACL of the directory must not widen a source that has none.
    if (name == kAccessAcl && !Contains(wanted, name) &&
        calls_.RemoveAttribute(output_fd_, name) != 0) {
      return 0;
    }
  }
  for (const std::string& name : wanted) {
    std::string value;
    err = calls_.GetAttribute(source_fd_, name, &value);
    if (err == ENODATA) continue;  // removed meanwhile
    if (err != 0 || calls_.SetAttribute(output_fd_, name, value) != 0) return 0;
  }
  // Last: a change of owner clears the set-id bits.
  if (calls_.SetMode(output_fd_, stamp_.mode) != 0) return 0;
  *copied = true;
  return 0;
}

// Another program's edit since the source was opened is never overwritten:
// the source must still be the same file, with the same size and times.
int FileRewrite::SourceChanged(bool* changed) {
  FileStamp now;
  if (int err = calls_.StatOpen(source_fd_, &now)) return err;
  FileStamp named;
  int err = calls_.StatName(dir_, name_, &named);
  if (err != 0 && err != ENOENT) return err;
  // A source removed meanwhile stays removed.
  *changed = err == ENOENT || named.device != stamp_.device || named.inode != stamp_.inode ||
             now.size != stamp_.size || now.modified_ns != stamp_.modified_ns ||
             now.changed_ns != stamp_.changed_ns;
  return 0;
}

// Holds back the signals that end the process for as long as it lives.
class FileRewrite::HeldSignals {
 public:
  explicit HeldSignals(RewriteCalls& calls) : calls_(calls) { calls_.HoldSignals(); }
  ~HeldSignals() { calls_.ReleaseSignals(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  RewriteCalls& calls_;
};

// Names the complete output and renames it over the source. Signals are held
// from the link to the rename, so that no kill that can be caught finds the
// name in between.
int FileRewrite::Install() {
  std::optional<HeldSignals> held;
  int err = 0;
  if (output_name_.empty()) {
    held.emplace(calls_);
    err = LinkUnderFreeName();
  }
  if (err == 0) err = calls_.Rename(dir_, output_name_, name_);
  if (err == 0) output_name_.clear();
  Abandon();
  return err;
}

int FileRewrite::LinkUnderFreeName() {
  for (int attempt = 0;; ++attempt) {
    std::string name = CandidateName(attempt);
    int err = calls_.Link(output_fd_, dir_, name);
    if (err == 0) output_name_ = name;
    if (!NameTaken(err) || attempt + 1 == kNameAttempts) return err;
  }
}

// The source's temporary name first; when that is taken (a leftover, a
// user's file, the source itself) or too long, a short name of this run's.
std::string FileRewrite::CandidateName(int attempt) {
  if (attempt == 0) return TempFileName(name_);
  return ".quillet-" + std::to_string(calls_.ProcessId()) + "-" + std::to_string(attempt) + ".$$$";
}

bool FileRewrite::Writes(const std::string& path) {
  return output_fd_ >= 0 && calls_.NamesOpenFile(path, output_fd_);
}

}  // namespace quillet
