// The PNG writer, no display needed:
//   build/release/bench/output/output_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output/png.h"

namespace {

constexpr int side = 800;

// A lit sphere of radius 0.4 side over a flat dark background, diffuse shading from the upper
// left quantised to bytes: smooth rows with sharp edges, as in the surface pictures.
std::vector<std::uint8_t> shaded_sphere() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  const double radius = 0.4 * side;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double u = (x - side / 2.0) / radius;
      const double v = (y - side / 2.0) / radius;
      const double r2 = u * u + v * v;
      std::uint8_t* pixel = rgb.data() + (static_cast<std::size_t>(y) * side + x) * 3;
      if (r2 >= 1) {
        pixel[0] = 25;
        pixel[1] = 25;
        pixel[2] = 38;
        continue;
      }
      const double w = std::sqrt(1 - r2);
      const double light = std::max(0.0, (-u - v + w) / std::sqrt(3.0));
      pixel[0] = static_cast<std::uint8_t>(40 + 200 * light);
      pixel[1] = static_cast<std::uint8_t>(60 + 150 * light);
      pixel[2] = static_cast<std::uint8_t>(90 + 120 * light);
    }
  }
  return rgb;
}

void BM_WritePng800(benchmark::State& state) {
  const std::vector<std::uint8_t> rgb = shaded_sphere();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("output-bench-" + std::to_string(getpid()) + ".png"))
                               .string();
  for (auto _ : state) {
    if (!qf::output::write_png(path, rgb, side, side, 3).empty()) {
      state.SkipWithError("PNG not written");
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
