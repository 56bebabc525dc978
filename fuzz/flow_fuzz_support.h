// What the batch tool's fuzz targets (fuzz/flow_*_fuzzer.cpp) share: the rule every message of
// the tool keeps, a file to hand the readers, and the way a broken rule is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qf::fuzz {

// Whether `message` is one line of text as the tool prints it after "quellform-flow: ": not
// empty, and no byte below 0x20 (a line end, a tab, an escape sequence's start) nor DEL.
bool one_line_of_text(std::string_view message);

// Writes `size` bytes at `data` as the whole content of the file `name` in a directory of the
// process's own (made once under /tmp, left for the system's cleaning of /tmp) and returns its
// path. Aborts when the file cannot be written: the harness then tests nothing.
std::string input_file(const std::string& name, const std::uint8_t* data, std::size_t size);

// Prints "quellform-flow fuzzer: " and `what` on standard error and aborts, so that libFuzzer
// keeps the input.
[[noreturn]] void broken(const std::string& what);

// The input's bytes, read from the front: whole numbers and doubles of any bits, 0 from bytes past
// the end.
class byte_reader {
 public:
  byte_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t bits64();
  double any_double();
  bool empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace qf::fuzz
