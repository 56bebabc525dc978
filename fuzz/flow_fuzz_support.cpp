/*
 * Hands fuzz input to the code under test as files and numbers, judges its messages and reports
 * failures. Files of one process share a directory made on first use, so a second file of the same
 * name replaces the first under the same path.
 */
#include "fuzz/flow_fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qf::fuzz {

bool one_line_of_text(std::string_view message) {
  if (message.empty()) {
    return false;
  }
  for (const char ch : message) {
    // As a signed char, bytes from 0x80 up (UTF-8 text) would be negative and fall below 0x20.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) {
      return false;
    }
  }
  return true;
}

namespace {

const std::string& own_directory() {
  static const std::string directory = [] {
    char name[] = "/tmp/quellform-flow-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) {
      std::perror("quellform-flow fuzzer: a directory for the input files");
      std::abort();
    }
    return std::string(name);
  }();
  return directory;
}

}  // namespace

std::string input_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = own_directory() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(("quellform-flow fuzzer: " + path).c_str());
    std::abort();
  }
  std::size_t written = 0;
  // write may take fewer bytes than asked, so each pass goes on where the last stopped; size 0
  // leaves an empty file.
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) {
      std::perror(("quellform-flow fuzzer: " + path).c_str());
      std::abort();
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

void broken(const std::string& what) {
  std::fprintf(stderr, "quellform-flow fuzzer: %s\n", what.c_str());
  std::abort();
}

std::uint64_t byte_reader::bits64() {
  std::uint64_t v = 0;
  // The first byte read is the lowest: 01 02 and then zeros give 0x0201.
  for (int k = 0; k < 8; ++k) {
    v |= static_cast<std::uint64_t>(byte()) << (8 * k);
  }
  return v;
}

double byte_reader::any_double() {
  return std::bit_cast<double>(bits64());
}

}  // namespace qf::fuzz
