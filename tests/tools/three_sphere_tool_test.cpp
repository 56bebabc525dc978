// quellform-flow --dimension 3: the run ends by itself at the pinch or at extinction, its table
// and state say what the solver computed, surgery lists its pieces, and the 2-sphere's run is
// untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "solver/three_sphere.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/report.h"
#include "tools/flow/three_sphere_run.h"

namespace qf {
namespace {

using test::run_tool;
using test::scratch_dir;
using test::split_fields;
using test::split_lines;

constexpr double pi = std::numbers::pi;

nlohmann::json state_of(const test::tool_result& run) {
  return nlohmann::json::parse(run.out);
}

// The column `name` of the header line.
std::size_t column(const std::string& header, const std::string& name) {
  const auto fields = split_fields(header);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == name) {
      return i;
    }
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// The output without its first line when that is the state's command line, which names the
// arguments as given and so differs by the option itself.
std::string without_command_line(const std::string& out) {
  if (out.rfind("{\n  \"command_line\": ", 0) == 0) {
    const auto end = out.find('\n', 2);
    return "{" + out.substr(end);
  }
  return out;
}

TEST(ThreeSphereTool, DimensionTwoIsTheRunWithoutTheOption) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--c3", "0.3", "--c5", "0.1", "--steps", "40"},
        std::vector<std::string>{"--c3", "0.2", "--steps", "20", "--normalized", "--state", "-"}}) {
    std::vector<std::string> with = args;
    with.insert(with.begin(), {"--dimension", "2"});
    const auto plain = run_tool(args);
    const auto explicit_two = run_tool(with);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(explicit_two.status, 0);
    EXPECT_EQ(without_command_line(explicit_two.out), without_command_line(plain.out));
    EXPECT_GT(plain.out.size(), 100U) << "no run printed";
  }
}

TEST(ThreeSphereTool, PinchingRunEndsItselfWithTheSolversNumbers) {
  const auto table = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201"});
  ASSERT_EQ(table.status, 0) << table.err;
  const auto lines = split_lines(table.out);
  ASSERT_GT(lines.size(), 20u);
  ASSERT_EQ(lines[0], flow::three_sphere_csv_header());
  EXPECT_EQ(lines[0].rfind(flow::csv_header(), 0), 0u);  // the 2-sphere's columns first
  const std::size_t width = split_fields(lines[0]).size();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = split_fields(lines[i]);
    ASSERT_EQ(f.size(), width) << "row " << i;
    for (const char* empty :
         {"area", "t_extinct", "t_real", "tau", "log_scale", "total_curvature", "entropy"}) {
      EXPECT_EQ(f[column(lines[0], empty)], "") << empty << " in row " << i;
    }
  }
  // The solver, run here, ends at the same state: the tool adds nothing to the flow.
  three_sphere_grid grid;
  grid.points = 201;
  const double modes[] = {0.4};
  auto s = three_sphere::family(modes, grid);
  ASSERT_TRUE(s.has_value());
  const double r0 = s->measure().largest;
  const double first_step = s->next_step();
  const three_sphere_end end = flow_to_end(*s, {r0, 1e-3});
  ASSERT_EQ(end.ending, three_sphere_ending::pinched);
  const auto last = split_fields(lines.back());
  EXPECT_EQ(last[0], std::to_string(end.steps));
  EXPECT_EQ(test::number(last[column(lines[0], "t_end_estimate")]), end.last.t_end_estimate);
  EXPECT_LT(test::number(last[column(lines[0], "neck")]), 1e-3 * r0);
  EXPECT_NEAR(test::number(last[column(lines[0], "neck_at")]), 0.5, 1e-9);

  const auto run = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--state", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json state = state_of(run);
  EXPECT_EQ(state["dimension"], 3);
  EXPECT_EQ(state["ending"], "pinched");
  EXPECT_EQ(state["t_end"].get<double>(), end.last.t_end_estimate);
  EXPECT_EQ(state["grid"], 201);
  EXPECT_EQ(state["dt"].get<double>(), first_step);
  EXPECT_NEAR(state["dt"].get<double>(), 0.25 * (pi / 200) * (pi / 200), 1e-15);
  ASSERT_EQ(state["bulbs"].size(), 2u);
  EXPECT_EQ(state["bulbs"][0].get<double>(), end.last.bulb_north);
  EXPECT_EQ(state["volume"].get<double>(), end.last.volume);
  EXPECT_EQ(state["psi"].size(), 201u);
  EXPECT_FALSE(state.contains("pieces"));
}

TEST(ThreeSphereTool, PinchBelowMovesTheEndNotTheEstimate) {
  // Ending at a neck ten times as wide costs fewer steps and predicts the same pinch time (the
  // cylinder's law with its logarithmic correction, good to half a percent of neck^2 there).
  const auto fine = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--state", "-"});
  const auto wide = run_tool({"--dimension", "3", "--c3", "0.4", "--grid", "201", "--pinch-below",
                              "1e-2", "--state", "-"});
  ASSERT_EQ(fine.status, 0) << fine.err;
  ASSERT_EQ(wide.status, 0) << wide.err;
  const nlohmann::json a = state_of(fine);
  const nlohmann::json b = state_of(wide);
  EXPECT_EQ(b["ending"], "pinched");
  EXPECT_LT(b["steps"].get<long long>(), a["steps"].get<long long>());
  EXPECT_LT(b["neck"].get<double>(), 1e-2 * b["start_largest"].get<double>());
  EXPECT_GT(b["neck"].get<double>(), 1e-3 * b["start_largest"].get<double>());
  const double neck = b["neck"].get<double>();
  EXPECT_NEAR(b["t_end"].get<double>(), a["t_end"].get<double>(), 0.005 * neck * neck);
}

TEST(ThreeSphereTool, RoundingRunEndsExtinctWithoutANeck) {
  const auto run = run_tool({"--dimension", "3", "--c3", "0.1", "--grid", "101", "--state", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json state = state_of(run);
  EXPECT_EQ(state["ending"], "extinct");
  EXPECT_TRUE(state["bulbs"].is_null());
  EXPECT_TRUE(state["neck"].is_null());
  // Extinct at |Rm| beyond 1 / (1e-3 r0)^2, and then nearly round: the round S^3 of the start's
  // volume would end at r_V^2 / 4; this one, less round, ends a little sooner.
  EXPECT_GT(state["rm_max"].get<double>(), 1e6 / std::pow(state["start_largest"].get<double>(), 2));
  const double r_v = std::cbrt(state["start_volume"].get<double>() / (2 * pi * pi));
  EXPECT_LT(state["t_end"].get<double>(), r_v * r_v / 4);
  EXPECT_GT(state["t_end"].get<double>(), 0.9 * r_v * r_v / 4);
}

TEST(ThreeSphereTool, VolumeKeepingRunEndsWhereTheFlowEndsWithItsClocksInTheTable) {
  for (const char* c3 : {"0.1", "0.4"}) {
    SCOPED_TRACE(c3);
    const std::vector<std::string> args{"--dimension", "3", "--c3", c3, "--grid", "201"};
    std::vector<std::string> kept_args = args;
    kept_args.push_back("--normalized");
    std::vector<std::string> plain_state = args;
    std::vector<std::string> kept_state = kept_args;
    for (auto* a : {&plain_state, &kept_state}) {
      a->insert(a->end(), {"--state", "-"});
    }
    const auto plain = run_tool(plain_state);
    const auto kept = run_tool(kept_state);
    const auto table = run_tool(kept_args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(kept.status, 0) << kept.err;
    ASSERT_EQ(table.status, 0) << table.err;
    const nlohmann::json a = state_of(plain);
    const nlohmann::json b = state_of(kept);
    EXPECT_EQ(b["normalized"], 1);
    EXPECT_EQ(b["ending"], a["ending"]);
    EXPECT_NEAR(b["t_end"].get<double>() / a["t_end"].get<double>(), 1, 1e-6);
    EXPECT_NEAR(b["volume"].get<double>() / b["start_volume"].get<double>(), 1, 1e-12);
    EXPECT_GT(b["log_scale"].get<double>(), 1);
    // The clocks in every row: t_real and tau grow, and t_real stays short of the end.
    const auto lines = split_lines(table.out);
    ASSERT_GT(lines.size(), 3u);
    double previous_t_real = -1;
    double previous_tau = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto f = split_fields(lines[i]);
      const double t_real = test::number(f[column(lines[0], "t_real")]);
      const double tau = test::number(f[column(lines[0], "tau")]);
      EXPECT_GT(t_real, previous_t_real) << "row " << i;
      EXPECT_GT(tau, previous_tau) << "row " << i;
      EXPECT_LT(t_real, b["t_end"].get<double>()) << "row " << i;
      EXPECT_FALSE(f[column(lines[0], "log_scale")].empty()) << "row " << i;
      previous_t_real = t_real;
      previous_tau = tau;
    }
  }
}

TEST(ThreeSphereTool, SurgeryListsBothPiecesNorthFirstEachEndingRound) {
  // A lopsided dumbbell from a curve file: its fat bulb at the end of smaller z, the north.
  scratch_dir dir;
  const std::string curve = dir.file("dumbbell.csv");
  {
    std::ofstream f(curve);
    f << "r,z\n";
    const int n = 801;
    double z = 0;
    double previous_r = 0;
    for (int j = 0; j < n; ++j) {
      const double phi = pi * j / (n - 1);
      double r = (std::sin(phi) + 0.35 * std::sin(3 * phi)) / 2.05 +
                 0.3 * std::pow(std::sin(phi), 3) * std::cos(phi);
      r = (j == 0 || j == n - 1) ? 0 : r;
      // h = 1: the points are at unit speed, dz from dr.
      if (j > 0) {
        const double dr = r - previous_r;
        const double ds = pi / (n - 1);
        z += std::sqrt(std::max(ds * ds - dr * dr, 0.0));
      }
      previous_r = r;
      f << r << "," << z << "\n";
    }
  }
  const auto whole =
      run_tool({"--dimension", "3", "--profile", curve, "--grid", "201", "--state", "-"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const nlohmann::json w = state_of(whole);
  EXPECT_EQ(w["ending"], "pinched");
  EXPECT_EQ(w["lopsided"], 1);
  EXPECT_GT(w["neck_at"].get<double>(), 0.6);
  EXPECT_GT(w["bulbs"][0].get<double>(), 2 * w["bulbs"][1].get<double>());

  const auto cut = run_tool({"--dimension", "3", "--profile", curve, "--grid", "201", "--surgery",
                             "0.05", "--state", "-"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const nlohmann::json s = state_of(cut);
  ASSERT_EQ(s["pieces"].size(), 2u);
  const double t_cut = s["t_surgery"].get<double>();
  EXPECT_NEAR(s["neck"].get<double>(), 0.05, 1e-3);
  for (const auto& piece : s["pieces"]) {
    EXPECT_EQ(piece["ending"], "extinct");
    EXPECT_GT(piece["t_end"].get<double>(), t_cut);
  }
  // North, the fat bulb, holds more volume and lives longer.
  EXPECT_GT(s["pieces"][0]["start_volume"].get<double>(),
            3 * s["pieces"][1]["start_volume"].get<double>());
  EXPECT_GT(s["pieces"][0]["t_end"].get<double>(), s["pieces"][1]["t_end"].get<double>());
  EXPECT_EQ(s["ending"], "extinct");
  EXPECT_EQ(s["t_end"].get<double>(), s["pieces"][0]["t_end"].get<double>());

  // The north piece at the cut: the whole's psi up to the neck, then the join over one neck
  // radius rho and half a round 3-sphere of radius rho, so its length is s_cut + rho + pi rho / 2
  // and psi falls into the new pole at slope -1.
  const auto whole_psi = s["psi"].get<std::vector<double>>();
  const double whole_ds = s["length"].get<double>() / (whole_psi.size() - 1);
  const auto north = s["pieces"][0]["start_psi"].get<std::vector<double>>();
  const double length = s["pieces"][0]["start_length"].get<double>();
  const double ds = length / (north.size() - 1);
  const double rho = s["neck"].get<double>();
  const double s_cut = s["neck_at"].get<double>() * s["length"].get<double>();
  EXPECT_NEAR(length, s_cut + rho + pi * rho / 2, 2 * whole_ds);
  for (std::size_t k = 0; k < north.size() && k * ds < s_cut - 2 * whole_ds; ++k) {
    const double x = k * ds / whole_ds;  // linear interpolation of the whole's samples
    const auto j = static_cast<std::size_t>(x);
    const double whole = whole_psi[j] + (x - j) * (whole_psi[j + 1] - whole_psi[j]);
    ASSERT_NEAR(north[k], whole, 1e-4) << "node " << k;
  }
  EXPECT_EQ(north.back(), 0);
  EXPECT_NEAR(north[north.size() - 2] / ds, 1, 0.01);
  // C^2 at the join: no second difference beyond the cap's own 1/rho (a kink would give one of
  // order 1/ds).
  for (std::size_t k = 1; k + 1 < north.size(); ++k) {
    ASSERT_LT(std::fabs(north[k - 1] - 2 * north[k] + north[k + 1]) / (ds * ds), 2 / rho)
        << "node " << k;
  }
}

TEST(ThreeSphereTool, RefusesOptionsThatDoNotBelongToTheRun) {
  struct refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const refusal cases[] = {
      {{"--dimension", "3", "--steps", "5"}, "--steps cannot be used with --dimension 3"},
      {{"--dimension", "3", "--backward"}, "--backward cannot be used with --dimension 3"},
      {{"--dimension", "3", "--mesh-every", "5", "meshes"},
       "--mesh-every cannot be used with --dimension 3"},
      {{"--dimension", "3", "--picture", "a.png", "--view", "metric"},
       "--view metric cannot be used with --dimension 3"},
      {{"--surgery", "0.1"}, "--surgery needs --dimension 3"},
      {{"--dimension", "3", "--normalized", "--surgery", "0.1"},
       "--surgery cannot be used with --normalized"},
      {{"--grid", "1000"}, "--grid: '1000' is even (the equator must be a grid point)"},
      {{"--grid", "99"}, "--grid: '99' is not a whole number from 201 to 12801"},
      {{"--dimension", "3", "--dt", "1e-5"}, "--dt cannot be used with --dimension 3"},
      {{"--dimension", "2", "--pinch-below", "0.01"}, "--pinch-below needs --dimension 3"},
      {{"--dimension", "4"}, "--dimension: '4' is not a whole number from 2 to 3"},
      {{"--dimension", "3", "--pinch-below", "0"}, "--pinch-below: '0' is not between 0 and 0.5"},
      {{"--dimension", "3", "--surgery", "-1"}, "--surgery: '-1' is not a radius above 0"},
      {{"--dimension", "3", "--grid", "7"}, "--grid: '7' is not a whole number from 9 to 100001"},
      {{"--atlas", "0:0.4:3,0:0:1", "--dimension", "3"}, "--dimension cannot be used with --atlas"},
  };
  for (const refusal& c : cases) {
    const auto run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, std::string("quellform-flow: ") + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  // A start that is no 3-sphere is refused before anything is drawn, and leaves no directory of
  // the run's making.
  const scratch_dir dir;
  const auto thin = run_tool(
      {"--dimension", "3", "--c3", "-0.4", "--frames-every", "1", dir.file("frames/deeper")});
  EXPECT_EQ(thin.status, 1);
  EXPECT_NE(thin.err.find("not positive between the poles"), std::string::npos) << thin.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qf
