#include "render/overlay_facts.h"

#include "solver/measures.h"
#include "solver/normalize.h"

namespace qf {

void measure_overlay_facts(overlay_facts& f) {
  f.area = metric_area();
  const curvature_range k = curvature_extremes();
  f.k_min = k.k_min;
  f.k_max = k.k_max;
  f.roundness = roundness(k, f.area);
  f.k_mean = mean_curvature(f.area);
  f.normalized = normalized_flow == 1;
  f.t_real = t_real;
  f.tau = tau;
}

curvature_scale measured_curvature_scale() {
  const curvature_range k = curvature_extremes();
  return {mean_curvature(metric_area()), k.k_min, k.k_max};
}

}  // namespace qf
