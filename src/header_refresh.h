// What a run that refreshes stamped headers, or adds missing ones, knows
// once for all its files: the headers each description stamps, made from
// the descriptions loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

 private:
  HeaderRefresh() = default;
  std::vector<std::unique_ptr<StampedHeader>> headers_;  // the current one first
  std::vector<std::unique_ptr<HeaderLines>> lines_;
  std::vector<const HeaderLines*> refreshed_;
  std::vector<const HeaderLines*> own_;
  bool adds_ = false;
  std::string opening_;
};

}  // namespace quillet
