// The replacement of one file as a transaction: unnamed new text, checks, rename.
#include "file_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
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
// The system refuses to replace the file: an immutable or append-only file
// or directory, a read-only mount.
bool ReplacingRefused(int err) { return err == EPERM || err == EROFS; }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string TempFileName(const std::string& path) {
  size_t mark = path.find_last_of("\\/:.");
  if (mark != std::string::npos && path[mark] == '.') return path.substr(0, mark) + ".$$$";
  return path + ".$$$";
}

std::optional<RunError> FileRewrite::Begin(FileSystem& file_system, DirectoryCache& dirs,
                                           const std::string& path,
                                           std::unique_ptr<FileRewrite>* rewrite,
                                           const std::string& listed_root) {
  OpenedSource opened;
  if (std::optional<RunError> failed =
          OpenSourceFile(file_system, dirs, path, listed_root, &opened)) {
    return failed;
  }
  std::unique_ptr<FileRewrite> made(
      new FileRewrite(file_system, *opened.dir, opened.prefix, opened.name));
  made->path_ = path;
  made->source_ = std::move(opened.file);
  if (int stat_err = made->source_->Stat(&made->stamp_)) {
    return FileError(kSiteSourceOpen, stat_err, path);
  }
  // In an append-only or immutable directory a new name could never be
  // removed again: its files are read-only ones, and nothing is made there.
  // An answer that is an error leaves the file alone too.
  if (!opened.dir->traits.keeps_names) {
    opened.dir->handle->MayWrite(opened.name, made->stamp_, &made->writable_);
  }
  *rewrite = std::move(made);
  return std::nullopt;
}

FileRewrite::FileRewrite(FileSystem& file_system, CachedDirectory& dir, std::string dir_prefix,
                         std::string name)
    : file_system_(file_system),
      dir_(dir),
      dir_prefix_(std::move(dir_prefix)),
      name_(std::move(name)) {}

FileRewrite::~FileRewrite() { Abandon(); }

// An unnamed output vanishes with its handle; a named one must go by name.
void FileRewrite::Abandon(RewriteOutcome* outcome) {
  if (!output_name_.empty() && dir_.handle->Unlink(output_name_) != 0 && outcome != nullptr) {
    outcome->left_behind = dir_prefix_ + output_name_;
  }
  output_name_.clear();
  output_.reset();
}

int FileRewrite::SourceReader::Read(char* buf, size_t n, size_t* got) {
  rewrite_->HoldPending();
  // Bytes appended since the opening are another program's change, which the
  // commit finds: no read is spent on looking for the end.
  if (rewrite_->read_size_ >= rewrite_->stamp_.size) {
    *got = 0;
    return 0;
  }
  int err = rewrite_->source_->Read(buf, n, got);
  if (err == 0) rewrite_->Remember(buf, *got);
  return err;
}

// Up to the size the source had when it was opened, as Read.
int FileRewrite::SourceReader::ReadAhead(uint64_t offset, char* buf, size_t n, size_t* got) {
  const uint64_t size = rewrite_->stamp_.size;
  *got = 0;
  if (offset >= size) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, size - offset));
  return rewrite_->source_->ReadAt(buf, n, offset, got);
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
  if (output_ != nullptr) return;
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
  if (source_changed_ || (differs_ && !writable_)) return 0;  // dropped anyway
  if (output_ == nullptr) {
    bool same = false;
    if (int err = SameAsSource(data, n, &same)) return err;
    if (same) {
      output_size_ += n;
      return 0;
    }
    differs_ = true;
    // A file that may not be replaced is only compared.
    if (!writable_) return 0;
    if (int err = StartOutput()) return err;
    if (source_changed_ || !writable_) return 0;
  }
  size_t done = 0;
  if (int err = output_->Write(data, n, &done)) return err;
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
      if (int err = source_->ReadAt(chunk.data(), chunk.size(), at, &count)) return err;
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
  if (int err = CreateOutput()) {
    // A read-only mount or an immutable directory: the file is left as a
    // read-only one is.
    if (!ReplacingRefused(err)) return err;
    writable_ = false;
    return 0;
  }
  uint64_t copied = 0;
  int err = output_->Copy(*source_, 0, output_size_, &copied);
  if (err == ENODATA) {
    // Another program shortened the source since the new text matched it.
    source_changed_ = true;
    Abandon();
    return 0;
  }
  return err;
}

int FileRewrite::CreateOutput() {
  // Made with the source's permission bits: nobody else can open a file
  // without a name, and most files then need no change of mode.
  unsigned mode = stamp_.mode & 0777;
  int err = dir_.handle->CreateUnnamed(mode, &output_);
  if (err != EOPNOTSUPP) return err;
  // Without unnamed files the output is named from the start, private to its
  // owner, and the file system removes it should a signal end the run.
  for (int attempt = 0;; ++attempt) {
    std::string name = CandidateName(attempt);
    err = dir_.handle->CreateNamed(name, &output_);
    if (err == 0) output_name_ = name;
    NoteTakenName(attempt, name, err);
    if (!NameTaken(err) || attempt + 1 == kNameAttempts) return err;
  }
}

int FileRewrite::Close() {
  if (source_changed_ || output_ == nullptr || !dir_.traits.reports_at_close) return 0;
  return output_->Flush();
}

std::optional<RunError> FileRewrite::Commit(RewriteOutcome* outcome) {
  *outcome = RewriteOutcome();
  int err = CommitSteps(outcome);
  if (temp_name_taken_) outcome->taken_name = dir_prefix_ + TempFileName(name_);
  if (err == 0) return std::nullopt;
  return FileError(kSiteReplace, err, path_);
}

int FileRewrite::CommitSteps(RewriteOutcome* outcome) {
  if (!source_changed_ && !differs_ && output_size_ < stamp_.size) {
    // The new text is the source's start, shorter: it differs after all.
    differs_ = true;
    if (writable_) {
      if (int err = StartOutput()) return err;
      if (writable_ && !source_changed_) {
        if (int err = Close()) return err;
      }
    }
  }
  if (source_changed_) return Drop(RewriteResult::kChangedMeanwhile, outcome);
  if (!differs_) return Drop(RewriteResult::kUnchanged, outcome);
  if (!writable_) return Drop(RewriteResult::kReadOnly, outcome);
  if (int err = CopyAccess(outcome)) return err;
  if (outcome->refused != AccessPart::kNone) {
    return Drop(RewriteResult::kAttributesRefused, outcome);
  }
  return Install(outcome);
}

// Leaves the source as it is, for the reason given.
int FileRewrite::Drop(RewriteResult why, RewriteOutcome* outcome) {
  outcome->result = why;
  Abandon(outcome);
  return 0;
}

// Gives the output the access and labels of the source: its owner and group,
// its ACL and every other attribute, then its mode bits. What cannot be
// copied is named in the outcome, and the source stays as it is: access
// never widens, and nobody's is taken away.
int FileRewrite::CopyAccess(RewriteOutcome* outcome) {
  // What the new file got is asked, not foreseen: a directory's default ACL
  // stands in for the creation mask, a grpid mount hands out the directory's
  // group, and a set-group-id directory its own.
  FileStamp made;
  if (int err = output_->Stat(&made)) return err;
  // Only root may give another user's file back to that user.
  bool owner_set = made.uid != stamp_.uid || made.gid != stamp_.gid;
  if (owner_set && output_->SetOwner(stamp_.uid, stamp_.gid) != 0) {
    outcome->refused = AccessPart::kOwner;
    return 0;
  }
  bool any_attribute = false;
  if (int err = CopyAttributes(&any_attribute, outcome)) return err;
  if (outcome->refused != AccessPart::kNone) return 0;
  // Last: a change of owner clears the set-id bits, and an ACL carries
  // group bits of its own.
  bool mode_set = owner_set || any_attribute || made.mode != stamp_.mode;
  if (mode_set && output_->SetMode(stamp_.mode) != 0) {
    outcome->refused = AccessPart::kMode;
  }
  return 0;
}

int FileRewrite::CopyAttributes(bool* any, RewriteOutcome* outcome) {
  std::vector<std::string> wanted;
  int err = source_->ListAttributes(&wanted);
  if (err != 0 && !NoAttributes(err)) {
    outcome->refused = AccessPart::kAttribute;
    return 0;
  }
  std::vector<std::string> inherited;  // a directory's default ACL, a label
  if (!dir_.inheritance_known || dir_.inherits_attributes) {
    err = output_->ListAttributes(&inherited);
    if (err != 0 && !NoAttributes(err)) {
      outcome->refused = AccessPart::kAttribute;
      return 0;
    }
    dir_.inheritance_known = true;
    dir_.inherits_attributes = !inherited.empty();
  }
  *any = !wanted.empty() || !inherited.empty();
  for (const std::string& name : inherited) {
    // A default ACL of the directory must not widen a source that has none.
    if (name == kAccessAcl && !Contains(wanted, name) && output_->RemoveAttribute(name) != 0) {
      outcome->refused = AccessPart::kAcl;
      return 0;
    }
  }
  for (const std::string& name : wanted) {
    std::string value;
    err = source_->GetAttribute(name, &value);
    if (err == ENODATA) continue;  // removed meanwhile
    if (err != 0 || output_->SetAttribute(name, value) != 0) {
      outcome->refused = name == kAccessAcl ? AccessPart::kAcl : AccessPart::kAttribute;
      outcome->refused_attribute = name;
      return 0;
    }
  }
  return 0;
}

// Another program's edit since the source was opened is never overwritten:
// its name must still lead to the same file, with the same size and times.
// Asked by name alone: the same inode means the same file's current state.
int FileRewrite::SourceChanged(bool* changed) {
  FileStamp now;
  int err = dir_.handle->StatName(name_, &now);
  if (err != 0 && err != ENOENT) return err;
  // A source removed meanwhile stays removed.
  *changed = err == ENOENT || now.device != stamp_.device || now.inode != stamp_.inode ||
             now.size != stamp_.size || now.modified_ns != stamp_.modified_ns ||
             now.changed_ns != stamp_.changed_ns;
  return 0;
}

// Names the complete output, checks the source as late as it can, and
// renames the output over it. The file system removes the name should a signal
// end the run in between.
int FileRewrite::Install(RewriteOutcome* outcome) {
  if (output_name_.empty()) {
    int err = LinkUnderFreeName();
    if (ReplacingRefused(err)) return Drop(RewriteResult::kReadOnly, outcome);
    if (err != 0) return err;
  }
  bool changed = false;
  int err = SourceChanged(&changed);
  if (err == 0 && changed) return Drop(RewriteResult::kChangedMeanwhile, outcome);
  if (err == 0) err = dir_.handle->Rename(output_name_, name_);
  if (ReplacingRefused(err)) return Drop(RewriteResult::kReadOnly, outcome);
  if (err == 0) output_name_.clear();
  outcome->result = RewriteResult::kReplaced;
  Abandon(outcome);
  return err;
}

// A file of another's under the source's temporary name is news to the user
// (a leftover of a killed run, say); the source's own name is not.
void FileRewrite::NoteTakenName(int attempt, const std::string& name, int err) {
  if (attempt == 0 && err == EEXIST && name != name_) temp_name_taken_ = true;
}

int FileRewrite::LinkUnderFreeName() {
  for (int attempt = 0;; ++attempt) {
    std::string name = CandidateName(attempt);
    int err = output_->LinkInto(*dir_.handle, name);
    if (err == 0) output_name_ = name;
    NoteTakenName(attempt, name, err);
    if (!NameTaken(err) || attempt + 1 == kNameAttempts) return err;
  }
}

// The source's temporary name first; when that is taken (a leftover, a
// user's file, the source itself) or too long, a short name of this run's.
std::string FileRewrite::CandidateName(int attempt) {
  if (attempt == 0) return TempFileName(name_);
  return ".quillet-" + std::to_string(file_system_.ProcessId()) + "-" + std::to_string(attempt) +
         ".$$$";
}

bool FileRewrite::Writes(const std::string& path) {
  bool names = false;
  // An answer that is an error counts as the output: the include is left out
  // rather than copied into itself.
  return output_ != nullptr && (output_->IsNamedBy(path, &names) != 0 || names);
}

std::string FileRewrite::AbandonNow() {
  RewriteOutcome outcome;
  Abandon(&outcome);
  return outcome.left_behind;
}

}  // namespace quillet
