// Fuzzing of the atlas grid's arithmetic (tools/flow/atlas_table.h): the input is the value of
// --atlas, C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 as a user types it (the bytes up to the first NUL, or
// all of them), read by parse_options. A grid refused is refused with one line of text that
// names --atlas. A grid accepted is one the atlas can run and chart: along each axis the members
// (axis_value) are finite, the first is MIN and the last MAX exactly, and each lies strictly above
// the one before (so no two members are the same shape, and the table read back recovers the
// grid from its distinct values); and atlas_member(index) is the pair of axis values at
// (index / N5, index % N5). Every member is checked along an axis of up to 4,096 members; along a
// longer one the first and last 1,024 and 2,048 spread between them (each with its successor).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/flow_fuzz_support.h"
#include "tools/flow/atlas_table.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"

namespace {

using qf::fuzz::broken;
using namespace qf::flow;

// The indices i of an axis whose members i and i + 1 (where there is one) are compared.
std::vector<int> checked_indices(int count) {
  std::vector<int> at;
  if (count <= 4096) {
    for (int i = 0; i < count; ++i) {
      at.push_back(i);
    }
    return at;
  }
  for (int i = 0; i < 1024; ++i) {
    at.push_back(i);
    at.push_back(count - 1 - i);
  }
  for (int k = 0; k < 2048; ++k) {
    at.push_back(static_cast<int>(static_cast<long long>(count) * k / 2048));
  }
  return at;
}

std::string member_text(const char* name, int i, double v) {
  return std::string(name) + " member " + std::to_string(i) + " = " + format_double(v);
}

void check_axis(const grid_axis& axis, const char* name) {
  if (axis_value(axis, 0) != axis.min || axis_value(axis, axis.count - 1) != axis.max) {
    broken(std::string("the ") + name + " axis does not start at MIN and end at MAX exactly");
  }
  for (const int i : checked_indices(axis.count)) {
    const double v = axis_value(axis, i);
    if (!std::isfinite(v)) {
      broken(member_text(name, i, v) + " is not a finite number");
    }
    if (i + 1 < axis.count) {
      const double next = axis_value(axis, i + 1);
      if (!(next > v)) {
        broken(member_text(name, i, v) + " is not below " + member_text(name, i + 1, next));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string grid;
  for (std::size_t k = 0; k < size && data[k] != 0; ++k) {
    grid.push_back(static_cast<char>(data[k]));
  }
  const char* argv[] = {"quellform-flow", "--atlas", grid.c_str(), nullptr};
  const parse_result parsed = parse_options(3, argv);
  if (!parsed.parsed) {
    if (!qf::fuzz::one_line_of_text(parsed.error) ||
        parsed.error.find("--atlas") == std::string::npos) {
      broken("a grid refused without one line of text that names --atlas: " + parsed.error);
    }
    return 0;
  }
  const options& o = *parsed.parsed;
  if (o.mode != tool_mode::atlas) {
    broken("--atlas alone did not choose the atlas");
  }
  check_axis(o.c3_axis, "c3");
  check_axis(o.c5_axis, "c5");
  const long long members = static_cast<long long>(o.c3_axis.count) * o.c5_axis.count;
  for (const long long index : {0LL, 1LL, members / 2, members - 2, members - 1}) {
    if (index < 0 || index >= members) {
      continue;
    }
    const grid_point p = atlas_member(o, index);
    const int i3 = static_cast<int>(index / o.c5_axis.count);
    const int i5 = static_cast<int>(index % o.c5_axis.count);
    if (p.c3 != axis_value(o.c3_axis, i3) || p.c5 != axis_value(o.c5_axis, i5)) {
      broken("member " + std::to_string(index) + " is not the pair of axis values at (" +
             std::to_string(i3) + ", " + std::to_string(i5) + ")");
    }
  }
  return 0;
}
