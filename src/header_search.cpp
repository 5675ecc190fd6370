// The bit-parallel search for the first stamped header of a file.
#include "header_search.h"

#include <algorithm>
#include <bit>
#include <map>

namespace quillet {
namespace {

// A kind with more places than this keeps them as bits too: a line of that
// kind then moves every run on in one pass over the words.
constexpr size_t kManyPositions = 64;
constexpr uint64_t kNoLine = UINT64_MAX;

size_t WordsFor(size_t bits) { return (bits + 63) / 64; }
bool Bit(const std::vector<uint64_t>& bits, size_t k) { return (bits[k / 64] >> (k % 64)) & 1U; }
void SetBit(std::vector<uint64_t>& bits, size_t k) { bits[k / 64] |= uint64_t{1} << (k % 64); }

}  // namespace

HeaderLines::HeaderLines(const StampedHeader& header) : header_(&header) {
  const std::vector<StampedLine>& lines = header.lines();
  open_kind_.assign(lines.size(), 0);
  open_lines_.assign(WordsFor(lines.size()), 0);
  std::map<std::vector<std::string>, size_t> open_kinds;
  for (size_t k = 0; k < lines.size(); ++k) {
    const StampedLine& line = lines[k];
    size_t kind;
    if (line.IsLiteral()) {
      kind = literal_kinds_.emplace(line.pieces[0], kinds_.size()).first->second;
    } else {
      kind = open_kinds.emplace(line.pieces, kinds_.size()).first->second;
      open_kind_[k] = kind;
      SetBit(open_lines_, k);
    }
    if (kind == kinds_.size()) kinds_.emplace_back();
    kinds_[kind].positions.push_back(k);
  }
  for (Kind& kind : kinds_) {
    if (kind.positions.size() <= kManyPositions) continue;
    kind.mask.assign(WordsFor(lines.size()), 0);
    for (size_t k : kind.positions) SetBit(kind.mask, k);
  }
}

HeaderSearch::HeaderSearch(std::vector<const HeaderLines*> headers)
    : headers_(std::move(headers)), states_(headers_.size()) {
  size_t most = 0;
  for (size_t h = 0; h < headers_.size(); ++h) {
    states_[h].runs.assign(WordsFor(headers_[h]->size()), 0);
    most = std::max(most, headers_[h]->size());
  }
  shifted_.resize(WordsFor(most));
  next_.resize(WordsFor(most));
}

void HeaderSearch::Feed(std::string_view line) {
  in_progress_ = 0;
  earliest_ = best_ ? best_->first : kNoLine;
  for (size_t h = 0; h < headers_.size(); ++h) {
    if (headers_[h]->size() == 0) continue;
    FeedOne(h, line);
    if (!states_[h].any) continue;
    ++in_progress_;
    earliest_ = std::min(earliest_, next_line_ - LongestRunInProgress(h) + 1);
  }
  ++next_line_;
}

void HeaderSearch::Barrier() {
  for (State& state : states_) {
    std::fill(state.runs.begin(), state.runs.end(), 0);
    state.any = false;
  }
  in_progress_ = 0;
  earliest_ = best_ ? best_->first : kNoLine;
  ++next_line_;
}

// Lines 0..k of the longest run in progress have been matched: it started
// k lines before the line just fed.
uint64_t HeaderSearch::LongestRunInProgress(size_t h) const {
  const std::vector<uint64_t>& runs = states_[h].runs;
  for (size_t w = runs.size(); w-- > 0;) {
    if (runs[w] != 0) return w * 64 + (63 - static_cast<size_t>(std::countl_zero(runs[w]))) + 1;
  }
  return 0;
}

void HeaderSearch::FeedOne(size_t h, std::string_view line) {
  const HeaderLines& table = *headers_[h];
  const std::vector<StampedLine>& lines = table.header().lines();
  const size_t n = lines.size();
  State& state = states_[h];
  const size_t words = state.runs.size();
  if (!state.any) {
    // Most lines are fed with no run in progress: only a first line counts.
    if (!lines[0].Matches(line)) return;
    state.runs[0] = 1;
  } else {
    uint64_t carry = 1;  // a run may start at every line
    for (size_t w = 0; w < words; ++w) {
      shifted_[w] = (state.runs[w] << 1) | carry;
      carry = state.runs[w] >> 63;
      next_[w] = 0;
    }
    if (auto it = table.literal_kinds_.find(line); it != table.literal_kinds_.end()) {
      const HeaderLines::Kind& kind = table.kinds_[it->second];
      if (!kind.mask.empty()) {
        for (size_t w = 0; w < words; ++w) next_[w] |= shifted_[w] & kind.mask[w];
      } else {
        for (size_t k : kind.positions) {
          if (Bit(shifted_, k)) SetBit(next_, k);
        }
      }
    }
    // Open lines are tried only where a run has come to them, each kind once.
    std::vector<std::pair<size_t, bool>> tried;
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = shifted_[w] & table.open_lines_[w]; bits != 0; bits &= bits - 1) {
        const size_t k = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        const size_t kind = table.open_kind_[k];
        auto seen = std::find_if(tried.begin(), tried.end(),
                                 [kind](const auto& t) { return t.first == kind; });
        if (seen == tried.end()) {
          tried.emplace_back(kind, lines[k].Matches(line));
          seen = tried.end() - 1;
        }
        if (seen->second) SetBit(next_, k);
      }
    }
    std::copy(next_.begin(), next_.begin() + static_cast<long>(words), state.runs.begin());
  }
  if (Bit(state.runs, n - 1)) {
    Consider({next_line_ + 1 - n, n, h});
    state.runs[(n - 1) / 64] &= ~(uint64_t{1} << ((n - 1) % 64));
  }
  state.any = std::any_of(state.runs.begin(), state.runs.end(), [](uint64_t w) { return w != 0; });
}

void HeaderSearch::Consider(const Found& found) {
  if (best_) {
    if (found.first > best_->first) return;
    if (found.first == best_->first) {
      if (found.lines < best_->lines) return;
      if (found.lines == best_->lines && found.header > best_->header) return;
    }
  }
  best_ = found;
}

std::optional<HeaderSearch::Found> HeaderSearch::Decided() const {
  if (!best_) return std::nullopt;
  // A run in progress that started no later may still end longer.
  if (in_progress_ != 0 && earliest_ <= best_->first) {
    for (size_t h = 0; h < headers_.size(); ++h) {
      if (states_[h].any && next_line_ - LongestRunInProgress(h) <= best_->first) {
        return std::nullopt;
      }
    }
  }
  return best_;
}

uint64_t HeaderSearch::EarliestStart() const {
  return earliest_ == kNoLine ? next_line_ : earliest_;
}

}  // namespace quillet
