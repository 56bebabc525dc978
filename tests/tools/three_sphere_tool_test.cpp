// quellform-flow --dimension 3: the run ends by itself at the pinch or at extinction, its table
// and state say what the solver computed, surgery lists its pieces, and the 2-sphere's run is
// untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "solver/three_sphere.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/options.h"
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

// A curve file of `points` points, (r, z) at equal steps of its arc length s in [0, pi]: r(s) =
// `radius`, z the integral of sqrt(1 - r_s^2) (`slope` is r_s, |r_s| <= 1), by the midpoint rule
// on each step; north, the end of smaller z, at s = 0.
void write_curve(const std::string& path, int points, const std::function<double(double)>& radius,
                 const std::function<double(double)>& slope) {
  std::ofstream f(path);
  f << std::setprecision(17) << "r,z\n";
  const double ds = pi / (points - 1);
  double z = 0;
  for (int j = 0; j < points; ++j) {
    if (j > 0) {
      const double r_s = slope((j - 0.5) * ds);
      z += ds * std::sqrt(std::max(1 - r_s * r_s, 0.0));
    }
    f << (j == 0 || j == points - 1 ? 0.0 : radius(j * ds)) << "," << z << "\n";
  }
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
  // Round enough to be carried to its end by the round S^3's law: its end is r_V^2 / 4 after the
  // last state's t, r_V the radius of the round S^3 of that state's volume; the round S^3 of the
  // start's volume would end at r_V^2 / 4; this one, less round, ends a little sooner.
  EXPECT_EQ(state["carried_round"], 1);
  const double r_last = std::cbrt(state["volume"].get<double>() / (2 * pi * pi));
  EXPECT_NEAR(state["t_end"].get<double>(), state["t"].get<double>() + r_last * r_last / 4, 1e-12);
  EXPECT_GT(state["t"].get<double>(), 0);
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
    // How each state was made: the flow by name, the command line as given.
    EXPECT_EQ(a["flow"], "plain");
    EXPECT_EQ(b["flow"], "volume-keeping");
    ASSERT_TRUE(b["command_line"].is_array());
    EXPECT_EQ(b["command_line"].back(), "-");
    EXPECT_EQ(b["command_line"].size(), kept_state.size() + 1) << b["command_line"].dump();
    EXPECT_TRUE(b["version"].is_string());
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

TEST(ThreeSphereTool, CurveIsSampledAtTheGridsOwnPoints) {
  // A round S^3 of radius 1 with a ripple of 300 waves, r = sin s (1 + a sin^2 s cos 300 s), a =
  // 1e-3, in a file of 40,001 points: at --grid 3201 its ripple has ten nodes a wave, and psi at
  // node k is r at the fraction k / 3200 of the length to 1e-5. Sampled at 801 points and then
  // interpolated (five points a wave), the ripple would be off by a tenth of its amplitude.
  const double a = 1e-3;
  const double waves = 300;
  const auto radius = [&](double s) {
    const double sin_s = std::sin(s);
    return sin_s * (1 + a * sin_s * sin_s * std::cos(waves * s));
  };
  const auto slope = [&](double s) {
    const double sin_s = std::sin(s);
    const double cos_s = std::cos(s);
    return cos_s * (1 + a * sin_s * sin_s * std::cos(waves * s)) +
           a * sin_s *
               (2 * sin_s * cos_s * std::cos(waves * s) -
                waves * sin_s * sin_s * std::sin(waves * s));
  };
  scratch_dir dir;
  const std::string curve = dir.file("ripple.csv");
  write_curve(curve, 40'001, radius, slope);
  for (const char* grid : {"3201", "201"}) {
    SCOPED_TRACE(grid);
    const char* argv[] = {"quellform-flow", "--dimension", "3",  "--profile",
                          curve.c_str(),    "--grid",      grid, nullptr};
    const flow::parse_result parsed = flow::parse_options(7, argv);
    ASSERT_TRUE(parsed.parsed) << parsed.error;
    const auto start = flow::three_sphere_start(*parsed.parsed);
    ASSERT_TRUE(start.has_value());
    const int n = std::stoi(grid);
    ASSERT_EQ(start->points(), n);
    EXPECT_NEAR(start->length(), pi, 1e-5);
    for (int k = 0; k < n; ++k) {
      ASSERT_NEAR(start->radius()[static_cast<std::size_t>(k)], radius(pi * k / (n - 1)), 1e-5)
          << "node " << k;
    }
  }
}

TEST(ThreeSphereTool, SurgeryCutsEachNeckAndEachPieceGoesRound) {
  // Three bulbs in a chain, r = (sin s + 0.4 sin 5s) / 3 + e sin^3 s cos s: two necks, near s =
  // 0.3 pi and 0.7 pi. Each is cut when it reaches rho = 0.05 (a lopsided chain, e = 0.15, one
  // after the other; the symmetric one, e = 0, both at about the same time), and the three pieces,
  // north first, each go round and vanish after the cut that made them. A cap's own join (a dip of
  // psi next to its new pole) is not cut: exactly two cuts.
  struct chain_case {
    const char* name;
    double e;
  };
  scratch_dir dir;
  const double rho = 0.05;
  const double caps = 2 * (4 * pi + pi * pi) * rho * rho * rho;  // the two sides' caps, a cut
  for (const chain_case c : {chain_case{"lopsided", 0.15}, chain_case{"symmetric", 0}}) {
    SCOPED_TRACE(c.name);
    const std::string curve = dir.file(std::string(c.name) + ".csv");
    write_curve(
        curve, 801,
        [&](double s) {
          return (std::sin(s) + 0.4 * std::sin(5 * s)) / 3 +
                 c.e * std::pow(std::sin(s), 3) * std::cos(s);
        },
        [&](double s) {
          const double sin_s = std::sin(s);
          const double cos_s = std::cos(s);
          return (cos_s + 2 * std::cos(5 * s)) / 3 +
                 c.e * sin_s * sin_s * (3 * cos_s * cos_s - sin_s * sin_s);
        });
    const auto run = run_tool({"--dimension", "3", "--profile", curve, "--grid", "201", "--surgery",
                               "0.05", "--state", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json s = state_of(run);
    ASSERT_EQ(s["cuts"].size(), 2u);
    ASSERT_EQ(s["pieces"].size(), 3u);
    const auto& cuts = s["cuts"];
    EXPECT_EQ(cuts[0]["t"].get<double>(), s["t_surgery"].get<double>());
    EXPECT_LE(cuts[0]["t"].get<double>(), cuts[1]["t"].get<double>());
    for (const auto& cut : cuts) {
      EXPECT_NEAR(cut["neck"].get<double>(), rho, 0.05 * rho);
    }
    // The piece cut second was the first cut's north piece (the lopsided chain's south neck thins
    // first) or its south one (the symmetric chain's north neck, cut first by a hair). Each cut's
    // halves, north first, are the state's length on their side of the neck, plus the join and
    // the half cap that close it (one and pi / 2 neck radii).
    const bool north_cut_again = cuts[0]["neck_at"].get<double>() > 0.5;
    const int first_of_halves = north_cut_again ? 0 : 1;
    const int other = north_cut_again ? 2 : 0;
    const auto piece = [&](int i) -> const nlohmann::json& { return s["pieces"][i]; };
    const auto side = [&](const nlohmann::json& cut, bool north) {
      const double f = cut["neck_at"].get<double>();
      return (north ? f : 1 - f) * cut["length"].get<double>() +
             (1 + pi / 2) * cut["neck"].get<double>();
    };
    const double spacing = cuts[0]["length"].get<double>() / 200;
    EXPECT_NEAR(piece(first_of_halves)["start_length"].get<double>(), side(cuts[1], true),
                2 * spacing);
    EXPECT_NEAR(piece(first_of_halves + 1)["start_length"].get<double>(), side(cuts[1], false),
                2 * spacing);
    EXPECT_NEAR(piece(other)["start_length"].get<double>(), side(cuts[0], !north_cut_again),
                2 * spacing);
    // Its two pieces hold its volume at that cut and two caps.
    const auto volume = [&](int i) { return piece(i)["start_volume"].get<double>(); };
    EXPECT_NEAR(
        (volume(first_of_halves) + volume(first_of_halves + 1) - cuts[1]["volume"].get<double>()) /
            caps,
        1, 0.2);
    // Each piece goes round and vanishes after the cut that made it.
    double last_end = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(piece(i)["ending"], "extinct") << "piece " << i;
      EXPECT_EQ(piece(i)["carried_round"], 1) << "piece " << i;
      const double born = cuts[i == other ? 0 : 1]["t"].get<double>();
      EXPECT_GT(piece(i)["t_end"].get<double>(), born) << "piece " << i;
      last_end = std::max(last_end, piece(i)["t_end"].get<double>());
    }
    EXPECT_EQ(s["t_end"].get<double>(), last_end);
    if (c.e == 0) {  // the end bulbs are alike
      EXPECT_NEAR(volume(0) / volume(2), 1, 0.02);
      EXPECT_NEAR(piece(0)["t_end"].get<double>(), piece(2)["t_end"].get<double>(), 1e-6);
    }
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
