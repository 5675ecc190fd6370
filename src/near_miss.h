// Names a user probably meant: a word that is none of ours but is one of them
// with its letters in another case, or a letter or two off.
#pragma once

#include <string>
#include <vector>

namespace quillet {

// Edits (one byte inserted, removed or replaced) between two words, their
// ASCII letters compared in upper case.
size_t EditsIgnoringCase(const std::string& a, const std::string& b);

// The one of `names` that `word` is closest to, when it is close enough: the
// same but for letter case, or within two edits of a name of six bytes or
// more (one of a shorter name, where two would join unrelated words such as
// NAME and DATE). Empty when `word` is one of `names` exactly, or close to
// none. `ignore_case`: a word that differs only in letter case is one of them.
std::string NearMiss(const std::string& word, const std::vector<std::string>& names,
                     bool ignore_case);

}  // namespace quillet
