#include "solver/vector_path.h"

namespace qf {

namespace {

// Runs during static initialisation, possibly before the run-time library has read the
// processor's features on its own, hence the explicit __builtin_cpu_init().
vector_path widest_supported() {
#if !defined(__wasm__)
  __builtin_cpu_init();
#endif
  return vector_path_supported(vector_path::avx2) ? vector_path::avx2 : vector_path::baseline;
}

}  // namespace

vector_path solver_vector_path = widest_supported();

bool vector_path_supported(vector_path path) {
  switch (path) {
    case vector_path::baseline:
      return true;
    case vector_path::avx2:
#if defined(__wasm__)
      // No AVX2 in WebAssembly; the four-lane kernels still run there (split into 128-bit
      // halves), which the tests use to check both paths give the same numbers.
      return false;
#else
      return __builtin_cpu_supports("avx2") != 0;
#endif
  }
  return false;
}

const char* to_string(vector_path path) {
  switch (path) {
    case vector_path::baseline:
      return "baseline";
    case vector_path::avx2:
      return "avx2";
  }
  return "?";
}

}  // namespace qf
