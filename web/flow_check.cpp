// quellform-flow-check: a run of flow commands printed as the batch tool prints it, built for the
// desktop and for the browser (run under node) from the same sources, so that the two builds'
// numbers can be compared byte for byte: the CSV table (tools/flow/report.h) and then the JSON
// state.
//
//   quellform-flow-check C3 C5 COMMANDS forward|backward plain|area-keeping baseline|avx2
//   quellform-flow-check modes=c3=A,c5=B,c7=C,... - COMMANDS ...   (the widened family)
//   quellform-flow-check profile=FILE.csv - COMMANDS ...           (a meridian from a file, the
//                                                                  general path of lopsided shapes)
//
// The vector path selects the solver's two-lane or four-lane loops (in the browser both run on
// 128-bit SIMD). Status 2 for arguments that cannot be read, 1 when the shape does not embed.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "solver/flow_command.h"
#include "solver/flow_record.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"
#include "solver/vector_path.h"
#include "tools/flow/numbers.h"
#include "tools/flow/report.h"
#include "util/profile_file.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: quellform-flow-check C3 C5 COMMANDS forward|backward "
                         "plain|area-keeping baseline|avx2\n");
    return 2;
  }
  const std::string_view shape = argv[1];
  const bool by_modes = shape.starts_with("modes=");
  const bool by_profile = shape.starts_with("profile=");
  const auto c3 = by_modes || by_profile ? std::optional<double>(0) : qf::flow::parse_double(argv[1]);
  const auto c5 = by_modes || by_profile ? std::optional<double>(0) : qf::flow::parse_double(argv[2]);
  const auto commands = qf::flow::parse_integer(argv[3]);
  const std::string_view direction_name = argv[4];
  const std::string_view flow_kind = argv[5];
  const std::string_view path = argv[6];
  if (!c3 || !c5 || !commands || *commands < 0 ||
      (direction_name != "forward" && direction_name != "backward") ||
      (flow_kind != "plain" && flow_kind != "area-keeping") ||
      (path != "baseline" && path != "avx2")) {
    std::fprintf(stderr, "quellform-flow-check: arguments not understood\n");
    return 2;
  }
  qf::solver_vector_path = path == "avx2" ? qf::vector_path::avx2 : qf::vector_path::baseline;
  const qf::flow_direction direction =
      direction_name == "forward" ? qf::flow_direction::forward : qf::flow_direction::backward;

  bool embeds = false;
  if (by_modes) {
    qf::family_modes modes{};
    if (const std::string problem = qf::family_modes_from_text(shape.substr(6), modes);
        !problem.empty()) {
      std::fprintf(stderr, "quellform-flow-check: %s\n", problem.c_str());
      return 2;
    }
    embeds = qf::start_family(modes);
  } else if (by_profile) {
    const qf::profile_points points = qf::read_profile_file(std::string(shape.substr(8)));
    if (!points.problem.empty()) {
      std::fprintf(stderr, "quellform-flow-check: %s\n", points.problem.c_str());
      return 2;
    }
    embeds = qf::start_profile(points.r, points.z) == qf::profile_problem::none;
  } else {
    embeds = qf::start_shape(*c3, *c5);
  }
  qf::normalized_flow = flow_kind == "area-keeping" ? 1 : 0;
  std::printf("%s\n%s\n", qf::flow::csv_header().c_str(),
              qf::flow::csv_row(0, "none", "start", 0).c_str());
  if (!embeds) {
    return 1;
  }
  // The run's flow time is the record's.
  qf::flow_record record;
  record.start();
  for (long long command = 1; command <= *commands; ++command) {
    const qf::flow_outcome outcome = qf::run_recorded_command(record, direction);
    std::printf("%s\n", qf::flow::csv_row(command, qf::to_string(direction),
                                          qf::to_string(outcome), record.t)
                            .c_str());
  }
  std::fputs(qf::flow::state_json(record.t).c_str(), stdout);
  return 0;
}
