// The passes that replace the flags of one line, apart from where the values
// come from: the values of a record, or any others a test hands in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillet {

// The flags of a pass, in its order: "$FILE_NAME$", "$FILE_NAME_EXT$",
// "$DATE$", "$MONTH$", "$YEAR$", "$AUTHOR$", "$PROJECT_NAME$",
// "$PROJECT_VER$", "$PROJECT_BRIEF$", "$USER_1$", "$USER_2$", "$USER_3$",
// "$USER_4$", "$LICENCE$". A FlagValue is asked for the value of one of them,
// by its index in that order, once for each replacement.
constexpr size_t kPassFlagCount = 14;
constexpr size_t kPassFileName = 0;
constexpr size_t kPassFileNameExt = 1;
constexpr size_t kPassDate = 2;
constexpr size_t kPassMonth = 3;
constexpr size_t kPassYear = 4;
constexpr size_t kPassLicence = 13;
using FlagValue = std::function<std::string(size_t flag)>;

// At most max_passes passes, ending after one that replaced nothing. In a
// pass each flag in its order has its first occurrence in the line, as the
// flags before it left it, replaced by its value; *count counts the
// replacements.
std::string RunFlagPasses(std::string line, size_t max_passes, const FlagValue& value,
                          uint16_t* count);

}  // namespace quillet
