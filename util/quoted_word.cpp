#include "util/quoted_word.h"

namespace qf {

std::string quoted_word(std::string_view word, char quote) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text(1, quote);
  for (const char ch : word) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      text += "\\n";
    } else if (ch == '\t') {
      text += "\\t";
    } else if (ch == '\r') {
      text += "\\r";
    } else if (ch == '\\' || ch == quote) {
      text += '\\';
      text += ch;
    } else if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += hex[byte / 16];
      text += hex[byte % 16];
    } else {
      text += ch;
    }
  }
  text += quote;
  return text;
}

}  // namespace qf
