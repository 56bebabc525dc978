// Small text tests on the file names the batch tool is given.
#pragma once

#include <cstddef>
#include <string_view>

namespace qf::flow {

// True when `text` ends in `suffix`, letters compared without regard to case (ASCII only, so
// that the answer does not depend on the locale): "a.PNG" ends in ".png". `suffix` is compared
// as given, so write it in lower case.
constexpr bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = tail[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace qf::flow
