/*
 * Turns the record of how a run was started into two forms: a JSON fragment and a list of PNG text
 * entries. provenance_of() copies the options into a run_provenance, which both writers then read
 * without changing it. Absent data becomes null in the JSON but is left out of the PNG list, which
 * also carries no flow entry.
 */
#include "tools/flow/provenance.h"

#include <algorithm>
#include <cstdio>

namespace qf::flow {

namespace {

// `text` as a JSON string: quotes, backslashes and control characters escaped, other bytes as
// they are (a file name in UTF-8 stays readable).
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: byte 0xC3 of a UTF-8 name would be -61 there,
        // pass as a control character and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    out += (i > 0 ? ", " : "") + json_string(words[i]);
  }
  return out + "]";
}

// What a tEXt chunk can hold: printable ASCII (and the line breaks and tabs PNG allows).
bool fits_png(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7f) || c == '\n' || c == '\t';
  });
}

}  // namespace

const char* program_version() {
  return QUELLFORM_VERSION;
}

run_provenance provenance_of(const options& opts) {
  run_provenance p;
  p.command_line = opts.command_line;
  p.curve_file = opts.profile_path;
  p.curve_sha256 = opts.profile_sha256;
  // At most one of the two flags is set, as dimension 3 decides between them; both stay false for
  // the plain flow.
  p.area_keeping = opts.normalized && opts.dimension != 3;
  p.volume_keeping = opts.normalized && opts.dimension == 3;
  return p;
}

// Gives members without the enclosing braces. The last one also ends in a comma, so the caller
// must write another member after it.
std::string provenance_json(const run_provenance& p) {
  std::string out;
  out += "  \"command_line\": " + json_list(p.command_line) + ",\n";
  out += "  \"curve_file\": " + (p.curve_file ? json_string(*p.curve_file) : "null") + ",\n";
  out += "  \"curve_sha256\": " +
         (p.curve_file && !p.curve_sha256.empty() ? json_string(p.curve_sha256) : "null") + ",\n";
  const char* flow = p.volume_keeping ? "volume-keeping"
                     : p.area_keeping ? "area-keeping"
                                      : "plain";
  out += std::string("  \"flow\": \"") + flow + "\",\n";
  out += "  \"version\": " + json_string(program_version()) + ",\n";
  return out;
}

std::vector<output::png_text> provenance_texts(const run_provenance& p) {
  std::vector<output::png_text> texts;
  // The test sees the escaped list, so a line break inside an argument is already a backslash and
  // n and passes; a non-ASCII byte drops the whole entry.
  if (const std::string line = json_list(p.command_line); fits_png(line)) {
    texts.push_back({"command_line", line});
  }
  if (p.curve_file && fits_png(*p.curve_file)) {
    texts.push_back({"curve_file", *p.curve_file});
  }
  if (p.curve_file && !p.curve_sha256.empty()) {
    texts.push_back({"curve_sha256", p.curve_sha256});
  }
  texts.push_back({"version", program_version()});
  return texts;
}

}  // namespace qf::flow
