// Cost of one frame of each view: the vertex arithmetic alone (no OpenGL), and the whole frame
// drawn into a real window (every GL call of display() and the buffer swap). The window cases
// need an X display (scripts/with-xvfb.sh gives one, rendered by Mesa in software) and are
// skipped without one.
#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/play.h"
#include "app/program_state.h"
#include "app/window_state.h"
#include "render/frame.h"
#include "render/hidden_quads.h"
#include "render/metric_view.h"
#include "render/surface_mesh.h"
#include "solver/metric_state.h"

namespace {

using namespace qf;

// Adds up every coordinate so that none of the arithmetic can be dropped.
struct sink {
  float total = 0;
  void add(const std::array<float, 3>& p) { total += p[0] + p[1] + p[2]; }
  void add(const mesh_vertex& v) {
    add(v.position);
    add(v.normal);
  }
};

// The vertices of draw_full_surface(), in its loops, without the GL calls.
void surface_frame_vertices(sink& s) {
  for (int r = 10; r < 789; r += 10) {
    for (int k = 0; k <= 50; ++k) {
      s.add(surface_vertex(ring_angle(k), r, 1));
      s.add(surface_vertex(ring_angle(k), r + 10, 1));
    }
  }
  s.add(surface_vertex(0, south_pole, 0));
  s.add(surface_vertex(0, north_pole, 0));
  for (int k = 0; k <= 50; ++k) {
    s.add(surface_vertex(ring_angle(k), 780, 1));
    s.add(surface_vertex(ring_angle(k), 10, 1));
  }
  for (int j = 0; j <= 32; ++j) {
    const double theta = (2 * j * pi) * 0.03125;
    for (int i = 1; i <= 791; i += 10) {
      s.add(surface_vertex(theta, i, 0));
    }
    s.add(surface_vertex(theta, south_pole, 0));
  }
  for (int p = 0; p < n_parallels; ++p) {
    for (int k = 0; k <= 50; ++k) {
      const auto c = static_cast<float>(std::cos(ring_angle(k)));
      const auto sn = static_cast<float>(std::sin(ring_angle(k)));
      s.add(revolve_between<float>(x, y, para_i[p], c, sn, lift::line));
    }
  }
}

// The points of the metric view, without the GL calls.
void metric_frame_vertices(sink& s) {
  for (int i = 0; i < grid_size; ++i) {
    s.add(metric_graph_point(m, i));
    s.add(metric_graph_point(h, i));
  }
  for (int j = north_pole; j <= south_pole; ++j) {
    s.add(outline_point(j, +1));
    s.add(outline_point(j, -1));
  }
  for (int p = 0; p < n_parallels; ++p) {
    s.add(parallel_end_point(p, +1));
    s.add(parallel_end_point(p, -1));
  }
}

void BM_SurfaceVertexArithmetic(benchmark::State& state) {
  reset_program_state();
  sink s;
  for (auto _ : state) {
    surface_frame_vertices(s);
    benchmark::DoNotOptimize(s.total);
  }
  // 78 x 102 band, 2 x 52 cap, 33 x 81 meridian and 16 x 51 parallel vertices per frame.
  state.counters["vertices"] = 78 * 102 + 2 * 52 + 33 * 81 + 16 * 51;
}
BENCHMARK(BM_SurfaceVertexArithmetic);

void BM_MetricVertexArithmetic(benchmark::State& state) {
  reset_program_state();
  sink s;
  for (auto _ : state) {
    metric_frame_vertices(s);
    benchmark::DoNotOptimize(s.total);
  }
  state.counters["vertices"] = 2 * 801 + 2 * 799 + 2 * 16;
}
BENCHMARK(BM_MetricVertexArithmetic);

// The choice of what the window's first surface frame leaves out (render/hidden_quads.h), on the
// CPU alone: the quads from the vertices and the frame's matrices (gluPerspective's for 40
// degrees, near 1, far 100, 800 x 800; the model camera_distance away, not turned), then the
// line segments and the runs of both.
void BM_HiddenQuadSelection(benchmark::State& state) {
  reset_program_state();
  static shaded_vertices v;
  fill_shaded_vertices(v);
  frame_camera camera;
  camera.width = 800;
  camera.height = 800;
  const double f = 1 / std::tan(field_of_view / 2 * pi / 180);
  camera.projection[0] = f;
  camera.projection[5] = f;
  camera.projection[10] = -101.0 / 99;
  camera.projection[11] = -1;
  camera.projection[14] = -200.0 / 99;
  const std::array<double, 16> turn = model_rotation(1, 0, Matrix_3_3{{1, 0, 0, 0, 1, 0, 0, 0, 1}});
  camera.modelview = turn;
  camera.modelview[14] = -camera_distance;
  static quad_mask quads;
  static segment_mask segments;
  static strip_runs band_runs;
  static strip_runs line_runs;
  for (auto _ : state) {
    select_drawn_quads(v, camera, quads);
    select_drawn_segments(quads, para_i, segments);
    make_strip_runs(quads, band_runs);
    make_line_runs(segments, line_runs);
    benchmark::DoNotOptimize(band_runs.size + line_runs.size);
  }
}
BENCHMARK(BM_HiddenQuadSelection);

// Opens, once, an 800 x 800 window as the program does; false without an X display.
bool open_window() {
  static int state = 0;  // 0 not tried, 1 open, -1 impossible
  if (state != 0) return state == 1;
  Display* probe = XOpenDisplay(nullptr);
  if (probe == nullptr) {
    state = -1;
    return false;
  }
  XCloseDisplay(probe);
  int argc = 1;
  char name[] = "render_bench";
  char* argv[] = {name, nullptr};
  glutInitWindowSize(800, 800);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_MULTISAMPLE);
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  }
  glutCreateWindow("Quellform benchmark");
  glutDisplayFunc(display);
  enable_lighting_and_depth();
  myReshape(800, 800);
  for (int k = 0; k < 10; ++k) {
    glutMainLoopEvent();  // map the window
  }
  state = 1;
  return true;
}

void window_frame(benchmark::State& state, int view) {
  if (!open_window()) {
    state.SkipWithError("no X display (run under scripts/with-xvfb.sh)");
    return;
  }
  reset_program_state();
  metric = view;
  for (auto _ : state) {
    display();
    glFinish();  // the frame is on screen before the next one starts
  }
}

// hidden:1 is the frame as the window draws it, the hidden quads and lines left out; hidden:0
// draws them all, as the frame did before, for comparison under the same load.
void BM_SurfaceFrameInWindow(benchmark::State& state) {
  skip_hidden_quads = static_cast<int>(state.range(0));
  window_frame(state, 0);
  skip_hidden_quads = 1;
}
BENCHMARK(BM_SurfaceFrameInWindow)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("hidden")
    ->Unit(benchmark::kMillisecond);

void BM_MetricFrameInWindow(benchmark::State& state) {
  window_frame(state, 1);
}
BENCHMARK(BM_MetricFrameInWindow)->Unit(benchmark::kMillisecond);

// Play at 16 commands per frame (the space bar after "+" twice), with the info overlay on: each
// iteration is one tick of play (16 flow commands) and the frame that follows it, as the window
// runs them, so its rate is the frames per second while playing. The round sphere breaks down
// after about 1200 commands; the state is restored from a copy, with the timer paused, every 60
// frames (960 commands), before it does. "frames_per_second" is 1 / (mean wall time per frame).
void BM_PlayFrameInWindow(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no X display (run under scripts/with-xvfb.sh)");
    return;
  }
  const int per_frame = static_cast<int>(state.range(0));
  const int overlay = static_cast<int>(state.range(1));
  auto start = [&] {
    reset_program_state();
    show_info = overlay;
    play_pace = per_frame;
    keyboard(' ', 0, 0);
  };
  start();
  int frames = 0;
  for (auto _ : state) {
    if (frames == 60) {
      state.PauseTiming();
      start();
      frames = 0;
      state.ResumeTiming();
    }
    play_tick();
    display();
    glFinish();
    ++frames;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  stop_playing();
}
BENCHMARK(BM_PlayFrameInWindow)
    ->ArgsProduct({{16}, {0, 1}})
    ->ArgNames({"commands", "info"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
