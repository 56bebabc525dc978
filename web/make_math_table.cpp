// quellform-math-table: the sines and cosines the solver takes from the C library, listed by the
// desktop build and turned into the browser build's corrections (solver/exact_math.h).
//
//   quellform-math-table --list FILE      (desktop) every sin and cos argument the solver's
//                                         starting shapes and filter use, with the value, one
//                                         "sin|cos XBITS VALUEBITS" line each (hexadecimal)
//   quellform-math-table --digest         (desktop) the count and digest of that list, as the
//                                         corrections file records them
//   quellform-math-table --corrections LIST OUT   (browser build, under node) the entries of LIST
//                                         whose value this build's library computes otherwise,
//                                         written as the corrections file OUT
//   quellform-math-table --check LIST     every entry of LIST through exact_sin / exact_cos:
//                                         status 1 and one line per entry that differs
//   quellform-math-table --exp-log N      the digest of exact_exp and exact_log at N arguments
//                                         spread over the ranges the area-keeping clocks use
//                                         (e^x for |x| <= 20, ln c for c in [1/8, 8]), for
//                                         comparing the two builds, which take these from their
//                                         own libraries
//
// The list is what the solver itself asks for: the maker records the calls of the starting
// shapes and of the filters, so a new use of sin or cos in the solver is listed without being
// named here, as long as these calls reach it.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "solver/exact_math.h"
#include "solver/general_path.h"
#include "solver/metric_state.h"
#include "solver/reference/direct.h"
#include "solver/start_shape.h"

namespace {

struct entry {
  qf::exact_function function;
  std::uint64_t x;
  std::uint64_t value;
  bool operator<(const entry& o) const {
    return function != o.function ? function < o.function : x < o.x;
  }
  bool operator==(const entry& o) const = default;
};

std::vector<entry> recorded_calls;

void record(qf::exact_function function, double x, double value) {
  recorded_calls.push_back(
      {function, __builtin_bit_cast(std::uint64_t, x), __builtin_bit_cast(std::uint64_t, value)});
}

const char* name(qf::exact_function f) {
  return f == qf::exact_function::sin ? "sin" : "cos";
}

// Every argument the solver uses, each once, sorted by function and then by the bits of x.
std::vector<entry> solver_arguments() {
  recorded_calls.clear();
  qf::exact_math_recorder = record;
  // The starting shape's sines (their arguments do not depend on the coefficients; a higher mode
  // is computed only where its coefficient is not 0, so every one is given one), then the
  // filters, which fill their tables on first use: the symmetric one, its direct form and the
  // general one of lopsided shapes.
  qf::family_modes every_mode{};
  every_mode.fill(0.001);
  qf::start_family(every_mode);
  qf::start_shape(0.1, 0.05);
  qf::filter();
  qf::start_shape(0.1, 0.05);
  qf::filter_direct();
  qf::start_shape(0.1, 0.05);
  qf::filter_general();
  qf::exact_math_recorder = nullptr;
  std::vector<entry> list = recorded_calls;
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// FNV-1a over the list's lines: changes whenever an argument or a desktop value does.
std::uint64_t digest(const std::vector<entry>& list) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const entry& e : list) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %016" PRIx64 " %016" PRIx64 "\n",
                                name(e.function), e.x, e.value);
    for (int i = 0; i < n; ++i) {
      hash = (hash ^ static_cast<unsigned char>(line[i])) * 1099511628211ULL;
    }
  }
  return hash;
}

bool read_list(const char* path, std::vector<entry>& list) {
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    std::fprintf(stderr, "quellform-math-table: cannot read %s: %s\n", path, std::strerror(errno));
    return false;
  }
  // "sin|cos XBITS VALUEBITS", hexadecimal, as write_list puts them.
  char line[128];
  bool ok = true;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    const bool is_sin = std::strncmp(line, "sin ", 4) == 0;
    char* end = nullptr;
    const std::uint64_t x = std::strtoull(line + 4, &end, 16);
    const char* after_x = end;
    const std::uint64_t value = std::strtoull(after_x, &end, 16);
    if ((!is_sin && std::strncmp(line, "cos ", 4) != 0) || after_x == line + 4 || end == after_x) {
      std::fprintf(stderr, "quellform-math-table: %s: not a list line: %s", path, line);
      ok = false;
      break;
    }
    list.push_back({is_sin ? qf::exact_function::sin : qf::exact_function::cos, x, value});
  }
  std::fclose(in);
  return ok;
}

int write_list(const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "quellform-math-table: cannot write %s: %s\n", path,
                 std::strerror(errno));
    return 1;
  }
  for (const entry& e : solver_arguments()) {
    std::fprintf(out, "%s %016" PRIx64 " %016" PRIx64 "\n", name(e.function), e.x, e.value);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int write_corrections(const char* list_path, const char* out_path) {
  std::vector<entry> list;
  if (!read_list(list_path, list)) {
    return 1;
  }
  std::FILE* out = std::fopen(out_path, "w");
  if (out == nullptr) {
    std::fprintf(stderr, "quellform-math-table: cannot write %s: %s\n", out_path,
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(out,
               "// The desktop's sin and cos where this build's C library rounds otherwise, made by\n"
               "// web/make-math-table.sh from the desktop's list; do not edit.\n"
               "// arguments: %zu, digest: %016" PRIx64 "\n",
               list.size(), digest(list));
  for (const qf::exact_function f : {qf::exact_function::sin, qf::exact_function::cos}) {
    std::vector<entry> differing;
    for (const entry& e : list) {
      const double x = __builtin_bit_cast(double, e.x);
      const double own = f == qf::exact_function::sin ? std::sin(x) : std::cos(x);
      if (e.function == f && __builtin_bit_cast(std::uint64_t, own) != e.value) {
        differing.push_back(e);
      }
    }
    std::fprintf(out, "constexpr std::array<correction, %zu> %s_corrections{{\n", differing.size(),
                 name(f));
    for (const entry& e : differing) {
      std::fprintf(out, "    {0x%016" PRIx64 "U, 0x%016" PRIx64 "U},\n", e.x, e.value);
    }
    std::fprintf(out, "}};\n");
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int check(const char* list_path) {
  std::vector<entry> list;
  if (!read_list(list_path, list)) {
    return 1;
  }
  int wrong = 0;
  for (const entry& e : list) {
    const double x = __builtin_bit_cast(double, e.x);
    const double got = e.function == qf::exact_function::sin ? qf::exact_sin(x) : qf::exact_cos(x);
    if (__builtin_bit_cast(std::uint64_t, got) != e.value) {
      ++wrong;
      std::printf("%s(%.17g) = %.17g, the desktop's %.17g\n", name(e.function), x, got,
                  __builtin_bit_cast(double, e.value));
    }
  }
  std::printf("%zu arguments, %d differ\n", list.size(), wrong);
  return list.empty() || wrong != 0 ? 1 : 0;
}

// FNV-1a digests of the bits of e^x, of ln c over [1/8, 8] and of ln c near 1, at n arguments
// each.
int exp_log_digest(long n) {
  std::array<std::uint64_t, 3> hash{14695981039346656037ULL, 14695981039346656037ULL,
                                    14695981039346656037ULL};
  auto mix = [&hash](int which, double v) {
    const auto bits = __builtin_bit_cast(std::uint64_t, v);
    for (int k = 0; k < 8; ++k) {
      hash[which] = (hash[which] ^ ((bits >> (8 * k)) & 0xFF)) * 1099511628211ULL;
    }
  };
  for (long i = 0; i < n; ++i) {
    const double f = (static_cast<double>(i) + 0.5) / static_cast<double>(n);  // (0, 1)
    mix(0, qf::exact_exp(-20 + 40 * f));
    mix(1, qf::exact_log(0.125 + 7.875 * f));
    mix(2, qf::exact_log(1 + (f - 0.5) * 1e-3));
  }
  std::printf("at %ld arguments each: e^x %016" PRIx64 ", ln c %016" PRIx64
              ", ln c near 1 %016" PRIx64 "\n",
              n, hash[0], hash[1], hash[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--list" && argc == 3) {
    return write_list(argv[2]);
  }
  if (mode == "--digest" && argc == 2) {
    const std::vector<entry> list = solver_arguments();
    std::printf("arguments: %zu, digest: %016" PRIx64 "\n", list.size(), digest(list));
    return 0;
  }
  if (mode == "--corrections" && argc == 4) {
    return write_corrections(argv[2], argv[3]);
  }
  if (mode == "--check" && argc == 3) {
    return check(argv[2]);
  }
  if (mode == "--exp-log" && argc == 3) {
    const long n = std::strtol(argv[2], nullptr, 10);
    return n > 0 ? exp_log_digest(n) : 2;
  }
  std::fprintf(stderr,
               "usage: quellform-math-table --list FILE | --digest | --corrections LIST OUT | "
               "--check LIST | --exp-log N\n");
  return 2;
}
