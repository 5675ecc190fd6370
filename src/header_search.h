// Finding the first stamped header of a file, its lines fed one at a time:
// of the runs of lines that are one of the headers looked for, those that
// start on the earliest line, and of these the longest, then the first
// header in the order given. Every run in progress is a bit of a set per
// header, so that a line costs the same whatever the headers look like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stamped_header.h"

namespace quillet {

// Which lines of one header each line of text can be, made once a run.
class HeaderLines {
 public:
  explicit HeaderLines(const StampedHeader& header);
  const StampedHeader& header() const { return *header_; }
  size_t size() const { return header_->lines().size(); }

 private:
  friend class HeaderSearch;
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Lines that are the same text, or the same open line, share a kind.
  struct Kind {
    std::vector<size_t> positions;
    std::vector<uint64_t> mask;  // the positions as bits, when there are many
  };
  const StampedHeader* header_;
  std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> literal_kinds_;
  std::vector<Kind> kinds_;
  std::vector<size_t> open_kind_;     // by position: the kind of an open line
  std::vector<uint64_t> open_lines_;  // the positions of open lines, as bits
};

class HeaderSearch {
 public:
  // `headers` in the order that decides between runs as long.
  explicit HeaderSearch(std::vector<const HeaderLines*> headers);

  void Feed(std::string_view line);
  // A line that is no header's.
  void Barrier();

  struct Found {
    uint64_t first;  // the header's first line, counted from 0
    size_t lines;
    size_t header;  // index into the headers given
  };
  // The header found, once no run that may still win is in progress.
  std::optional<Found> Decided() const;
  // The header found, when the file has ended.
  std::optional<Found> AtEnd() const { return best_; }
  // The first line that may still belong to a header: the lines before it
  // are none's. The next line's index when no run is in progress.
  uint64_t EarliestStart() const;
  // No run in progress and none found: a line that starts no header may
  // be passed over without feeding it.
  bool Idle() const { return !best_ && in_progress_ == 0; }
  // Lines passed over while idle.
  void Skip(uint64_t lines) { next_line_ += lines; }
  uint64_t NextLine() const { return next_line_; }

 private:
  struct State {
    std::vector<uint64_t> runs;  // bit k: a run has matched lines 0..k
    bool any = false;
  };
  void FeedOne(size_t h, std::string_view line);
  void Consider(const Found& found);
  uint64_t LongestRunInProgress(size_t h) const;

  std::vector<const HeaderLines*> headers_;
  std::vector<State> states_;
  std::vector<uint64_t> shifted_;  // room for one header's runs moved on
  std::vector<uint64_t> next_;
  size_t in_progress_ = 0;  // headers with a run in progress
  uint64_t next_line_ = 0;
  std::optional<Found> best_;
  uint64_t earliest_ = 0;
};

}  // namespace quillet
