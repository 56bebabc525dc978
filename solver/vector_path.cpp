#include "solver/vector_path.h"

namespace qf {

namespace {

// Runs during static initialisation, possibly before the run-time library has read the
// processor's features on its own, hence the explicit __builtin_cpu_init().
vector_path widest_supported() {
  __builtin_cpu_init();
  return vector_path_supported(vector_path::avx2) ? vector_path::avx2 : vector_path::baseline;
}

}  // namespace

vector_path solver_vector_path = widest_supported();

bool vector_path_supported(vector_path path) {
  switch (path) {
    case vector_path::baseline:
      return true;
    case vector_path::avx2:
      return __builtin_cpu_supports("avx2") != 0;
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
