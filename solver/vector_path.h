// Which vector instructions the solver's vectorised loops use. Every path computes the same
// numbers bit for bit (element-wise IEEE arithmetic in the same order, no fused multiply-add); the
// wider ones only do more of them at once. The program is built for baseline x86-64 and chooses a
// wider path at run time, only where the processor reports it.
#pragma once

namespace qf {

enum class vector_path {
  baseline,  // SSE2, two doubles per register: every x86-64 processor
  avx2,      // AVX2, four doubles per register
};

// The path the filter and the step take. At program start the widest one the processor supports
// (avx2 where it reports AVX2, else baseline). The tests set it to run each path in turn; setting
// an unsupported one makes the program fault on the first wide instruction.
extern vector_path solver_vector_path;

// Whether this processor can run `path` (baseline: always).
bool vector_path_supported(vector_path path);

// "baseline", "avx2".
const char* to_string(vector_path path);

}  // namespace qf
