/*
 * Copies text byte by byte through one shared escaping step, so that quoted words and whole
 * messages show control characters identically.
 */
#include "util/quoted_word.h"

namespace qf {

namespace {

// Appends `ch` to `text`, a control character as its escape; true when it was one.
bool append_escaped_control(std::string& text, char ch) {
  static constexpr char hex[] = "0123456789abcdef";
  // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would pass the test for below
  // 0x20; unsigned, it is left alone.
  const auto byte = static_cast<unsigned char>(ch);
  if (ch == '\n') {
    text += "\\n";
  } else if (ch == '\t') {
    text += "\\t";
  } else if (ch == '\r') {
    text += "\\r";
  } else if (byte < 0x20 || byte == 0x7f) {
    text += "\\x";
    text += hex[byte / 16];
    text += hex[byte % 16];
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string quoted_word(std::string_view word, char quote) {
  std::string text(1, quote);
  for (const char ch : word) {
    if (append_escaped_control(text, ch)) {
      continue;
    }
    if (ch == '\\' || ch == quote) {
      text += '\\';
    }
    text += ch;
  }
  text += quote;
  return text;
}

std::string one_line(std::string_view message) {
  std::string text;
  for (const char ch : message) {
    // Backslashes stay single here, so escapes already written by quoted_word are not doubled.
    if (!append_escaped_control(text, ch)) {
      text += ch;
    }
  }
  return text;
}

}  // namespace qf
