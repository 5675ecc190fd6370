// What a run that refreshes stamped headers, or adds missing ones, knows
// once for all its files: the headers each description stamps, made from
// the descriptions loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gest_project.h"
#include "header_search.h"
#include "stamped_header.h"

namespace quillet {

class HeaderRefresh {
 public:
  // For the description loaded, which names `desc_path`; nothing when it
  // asks for neither or no header can be looked for. Each line of `notices`
  // tells of a description whose header has too little text of its own.
  static std::optional<HeaderRefresh> ForRun(const Tprojet& desc, const std::string& desc_path,
                                             std::vector<std::string>* notices);

  bool refreshes() const { return !refreshed_.empty(); }
  bool adds() const { return adds_; }
  // The headers a header found may be, the current description's first.
  const std::vector<const HeaderLines*>& refreshed() const { return refreshed_; }
  // The headers whose presence keeps a file from getting another one.
  const std::vector<const HeaderLines*>& kept() const {
    return refreshed_.empty() ? own_ : refreshed_;
  }
  // The current description's header, searched or not: where its dates go.
  const StampedHeader& current() const { return *headers_.front(); }
  // The text every first line of a header looked for starts with.
  const std::string& opening() const { return opening_; }
  // True when the header of `bytes`, the start of the file `path`, is the
  // header of now as a refresh would leave it, its lines ended as `mode`
  // writes them, and no line before it may start a header: the file is
  // then written as without refreshing. False where that cannot be told
  // this way.
  bool StartsUpToDate(std::string_view bytes, LineEnds mode, const std::string& path) const;

 private:
  HeaderRefresh() = default;
  std::vector<const HeaderLines*> SearchedOnce();
  void TakeRefreshed(const std::vector<const HeaderLines*>& searched,
                     const std::vector<std::string>& paths, std::vector<std::string>* notices);
  bool NowIsLongest() const;
  std::string CommonOpening() const;

  std::vector<std::unique_ptr<StampedHeader>> headers_;  // the current one first
  std::vector<std::unique_ptr<HeaderLines>> lines_;
  std::vector<const HeaderLines*> refreshed_;
  std::vector<const HeaderLines*> own_;
  bool adds_ = false;
  std::string opening_;
  // No other header looked for is longer than the one of now, so that one
  // found at the first line is the header.
  bool now_wins_at_start_ = false;
};

}  // namespace quillet
