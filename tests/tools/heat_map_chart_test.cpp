// The pictures of tables: the atlas heat map (whole, joined from shards, normalized) and the
// chart of single runs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "solver/flow_command.h"
#include "solver/measures.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_shape.h"
#include "tests/solver/shape_curves.h"
#include "tests/support/array_checks.h"
#include "tests/tools/tool_runner.h"
#include "tools/flow/atlas.h"
#include "tools/flow/chart.h"
#include "tools/flow/files.h"
#include "tools/flow/flow_chart.h"
#include "tools/flow/flow_table.h"
#include "tools/flow/heat_map.h"
#include "tools/flow/mesh.h"
#include "tools/flow/numbers.h"
#include "tools/flow/options.h"
namespace qf {
namespace {

using test::number;
using test::run_tool;
using test::split_fields;
using test::split_lines;

// Decodes a PNG and counts pixels by kind.
struct picture_census {
  int width = 0;
  int height = 0;
  long grey = 0;    // the grey of members that do not embed
  long colour = 0;  // neither grey, white nor black
};

picture_census census(const std::string& path) {
  picture_census c;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    c.width = cairo_image_surface_get_width(image);
    c.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int row = 0; row < c.height; ++row) {
      for (int col = 0; col < c.width; ++col) {
        const auto* p = data + row * stride + 4 * col;  // B, G, R, X on little-endian
        const int b = p[0];
        const int g = p[1];
        const int r = p[2];
        if (r == g && g == b) {
          c.grey += r == 153 ? 1 : 0;
        } else if (std::max({std::abs(r - g), std::abs(g - b), std::abs(r - b)}) > 40) {
          ++c.colour;
        }
      }
    }
  }
  cairo_surface_destroy(image);
  return c;
}

TEST(FlowPictures, AtlasHeatMapAndFlowChart) {
  test::scratch_dir dir;
  const auto atlas = run_tool({"--atlas", "-0.2:0.8:6,-0.2:0.4:4", "--steps", "300", "--quiet",
                               "--plot", dir.file("atlas.png")});
  ASSERT_EQ(atlas.status, 0) << atlas.err;
  EXPECT_EQ(atlas.out, "");
  const auto heat = census(dir.file("atlas.png"));
  EXPECT_EQ(heat.width, 1000);
  EXPECT_EQ(heat.height, 720);
  EXPECT_GT(heat.grey, 10000);    // whole cells of members that do not embed
  EXPECT_GT(heat.colour, 10000);  // whole cells coloured by ratio, and the colour bar

  // The chart from two single-run tables written by the tool itself.
  for (const char* shape : {"0.3", "0.6"}) {
    const auto run = run_tool({"--c3", shape, "--steps", "200"});
    ASSERT_EQ(run.status, 0);
    std::FILE* file = std::fopen(dir.file(std::string("c3=") + shape + ".csv").c_str(), "w");
    std::fputs(run.out.c_str(), file);
    std::fclose(file);
  }
  const auto chart =
      run_tool({"--chart", dir.file("flow.png"), dir.file("c3=0.3.csv"), dir.file("c3=0.6.csv")});
  ASSERT_EQ(chart.status, 0) << chart.err;
  const auto lines = census(dir.file("flow.png"));
  EXPECT_EQ(lines.width, 1000);
  EXPECT_GT(lines.colour, 1000);  // the curves

  // A table the tool did not write is refused, and no picture appears.
  std::FILE* junk = std::fopen(dir.file("junk.csv").c_str(), "w");
  std::fputs("a,b\n1,2\n", junk);
  std::fclose(junk);
  const auto refused = run_tool({"--chart", dir.file("junk.png"), dir.file("junk.csv")});
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(test::file_exists(dir.file("junk.png")));
}

// A quantity that changes slowly has long tick labels (t_extinct of the peanut over 300
// commands: 0.23332 down to 0.23324); the axis label beside them must stand clear of them. In the
// margin left of the bottom panel's box (columns 0 to 91, rows 650 to 880 of the 1000 x 980
// page) the leftmost run of inked columns is the upright label, about 70 px tall in the middle
// of the panel; were the tick labels (one every 50 px from row 655) to run into it, that run of
// columns would hold ink from top to bottom of the panel.
TEST(FlowPictures, AxisLabelsStandClearOfLongTickLabels) {
  test::scratch_dir dir;
  const auto run = run_tool({"--c3", "0.3", "--c5", "0.1", "--steps", "300"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::FILE* file = std::fopen(dir.file("peanut.csv").c_str(), "w");
  std::fputs(run.out.c_str(), file);
  std::fclose(file);
  ASSERT_EQ(run_tool({"--chart", dir.file("chart.png"), dir.file("peanut.csv")}).status, 0);

  cairo_surface_t* image = cairo_image_surface_create_from_png(dir.file("chart.png").c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_height(image), 980);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const auto ink = [&](int col, int row) {
    const unsigned char* p = data + row * stride + 4 * col;
    return (p[0] + p[1] + p[2]) / 3 < 128;
  };
  std::vector<bool> inked(92, false);
  for (int row = 650; row <= 880; ++row) {
    for (int col = 0; col < 92; ++col) inked[col] = inked[col] || ink(col, row);
  }
  const int left = static_cast<int>(std::find(inked.begin(), inked.end(), true) - inked.begin());
  ASSERT_LT(left, 92) << "no axis label";
  int right = left;
  while (right + 1 < 92 && inked[right + 1]) ++right;
  int top = 981;
  int bottom = -1;
  for (int row = 650; row <= 880; ++row) {
    for (int col = left; col <= right; ++col) {
      if (ink(col, row)) {
        top = std::min(top, row);
        bottom = std::max(bottom, row);
      }
    }
  }
  cairo_surface_destroy(image);
  EXPECT_LE(bottom - top, 120) << "columns " << left << " to " << right
                               << " hold the label and tick labels: they run into each other";
}

// The key goes where the curves leave room. Under the normalized flow the area stays where it
// started; its tables drawn as the plain flow's (without their log_scale column, as tables
// written before the normalized flow had it are read) put the area in the top panel: the larger
// shape's curve is a line along the top of it, through the key's usual place at the upper
// right, and the smaller one's along the bottom. The top line (the
// second colour of the key, orange) must show unbroken from one side of the panel to the other:
// each column has its colour within a pixel of the line's row.
TEST(FlowPictures, TheKeyLeavesTheCurvesInView) {
  test::scratch_dir dir;
  for (const auto& [name, c3, c5] : {std::tuple{"peanut", "0.3", "0.1"}, {"bulge", "0.1", "0"}}) {
    const auto run = run_tool({"--c3", c3, "--c5", c5, "--steps", "600", "--normalized"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(split_fields(split_lines(run.out)[0])[15], "log_scale");
    std::FILE* file = std::fopen(dir.file(std::string(name) + ".csv").c_str(), "w");
    for (const std::string& line : split_lines(run.out)) {
      std::vector<std::string> fields = split_fields(line);
      fields.erase(fields.begin() + 15);
      std::string kept;
      for (const std::string& field : fields) {
        kept += (kept.empty() ? "" : ",") + field;
      }
      std::fputs((kept + "\n").c_str(), file);
    }
    std::fclose(file);
  }
  ASSERT_EQ(
      run_tool({"--chart", dir.file("chart.png"), dir.file("peanut.csv"), dir.file("bulge.csv")})
          .status,
      0);
  cairo_surface_t* image = cairo_image_surface_create_from_png(dir.file("chart.png").c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const auto orange = [&](int col, int row) {
    const unsigned char* p = data + row * stride + 4 * col;  // B, G, R, X
    return p[2] > 200 && p[1] > 80 && p[1] < 190 && p[0] < 120;
  };
  // The line's row: the row of the top panel (rows 60 to 310) with the most orange.
  int line_row = -1;
  int most = 0;
  for (int row = 60; row < 310; ++row) {
    int n = 0;
    for (int col = 110; col <= 950; ++col) n += orange(col, row) ? 1 : 0;
    if (n > most) {
      most = n;
      line_row = row;
    }
  }
  ASSERT_GT(most, 400) << "no orange line along the top panel";
  std::vector<int> hidden;
  for (int col = 110; col <= 950; ++col) {
    if (!orange(col, line_row - 1) && !orange(col, line_row) && !orange(col, line_row + 1)) {
      hidden.push_back(col);
    }
  }
  cairo_surface_destroy(image);
  EXPECT_TRUE(hidden.empty()) << hidden.size() << " columns of the line at row " << line_row
                              << " are covered, the first " << hidden.front();
}

// Rows `from` .. end of a PNG's pixels (RGB), empty if it cannot be read.
std::vector<std::uint32_t> pixels_from_row(const std::string& path, int from) {
  std::vector<std::uint32_t> pixels;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int row = from; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        std::uint32_t p = 0;
        std::memcpy(&p, data + row * stride + 4 * col, 4);
        pixels.push_back(p & 0xffffffu);
      }
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}

TEST(FlowPictures, HeatMapOfJoinedShardsIsTheHeatMapOfTheWholeAtlas) {
  test::scratch_dir dir;
  const std::string grid = "-0.2:0.8:6,-0.2:0.4:4";
  const auto whole =
      run_tool({"--atlas", grid, "--steps", "300", "--quiet", "--plot", dir.file("whole.png")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<std::string> chart = {"--chart", dir.file("joined.png")};
  for (const char* shard : {"2/3", "0/3", "1/3"}) {  // any order
    const auto part = run_tool({"--atlas", grid, "--steps", "300", "--shard", shard});
    ASSERT_EQ(part.status, 0) << part.err;
    const std::string table = dir.file(std::string("shard-") + shard[0] + ".csv");
    std::FILE* file = std::fopen(table.c_str(), "w");
    std::fputs(part.out.c_str(), file);
    std::fclose(file);
    chart.push_back(table);
  }
  const auto joined = run_tool(chart);
  ASSERT_EQ(joined.status, 0) << joined.err;
  // Below the title (which names the command limit only when a table shows it), pixel for pixel.
  const auto a = pixels_from_row(dir.file("whole.png"), 50);
  const auto b = pixels_from_row(dir.file("joined.png"), 50);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  std::size_t first_difference = a.size();
  for (std::size_t i = 0; i < a.size() && first_difference == a.size(); ++i) {
    if (a[i] != b[i]) {
      first_difference = i;
    }
  }
  EXPECT_EQ(first_difference, a.size())
      << "pixel " << first_difference % 1000 << ", row " << 50 + first_difference / 1000;
}

// The RGB of one pixel of a PNG, {-1, -1, -1} if it cannot be read.
std::array<int, 3> pixel_at(const std::string& path, flow::pixel_position at) {
  std::array<int, 3> rgb = {-1, -1, -1};
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && at.column >= 0 && at.row >= 0 &&
      at.column < cairo_image_surface_get_width(image) &&
      at.row < cairo_image_surface_get_height(image)) {
    const unsigned char* p = cairo_image_surface_get_data(image) +
                             at.row * cairo_image_surface_get_stride(image) + 4 * at.column;
    rgb = {p[2], p[1], p[0]};  // B, G, R, X on little-endian
  }
  cairo_surface_destroy(image);
  return rgb;
}

// The normalized flow hardly falls back, so its heat map shows tau_round: the member that is
// round soonest in the colour map's first colour, the last one in its last, those between in
// order of lightness (the map's lightness rises monotonically); members not round within --steps
// white, members that do not embed grey. Here (3300 commands, R = 1e-4): c3 = 0, c5 = 0 is round
// at the start, three others at distinct tau, three are not round yet and c3 = 0.9, c5 = 0 does
// not embed.
TEST(FlowPictures, NormalizedHeatMapIsColouredByTauToRound) {
  test::scratch_dir dir;
  const std::string table = dir.file("atlas.csv");
  const std::string png = dir.file("atlas.png");
  const auto run = run_tool({"--atlas", "0:0.9:4,0:0.2:2", "--steps", "3300", "--normalized",
                             "--jobs", "4", "--plot", png},
                            table.c_str());
  ASSERT_EQ(run.status, 0) << run.err;
  auto lines = split_lines(test::read_file(table));
  ASSERT_EQ(lines.size(), 10u);
  lines.erase(lines.begin());  // the line that says what made the table
  const flow::atlas_grid layout({0, 0.9, 4}, {0, 0.2, 2}, 3300, true, 1e-4);

  struct coloured_cell {
    double tau_round;
    std::array<int, 3> rgb;
  };
  std::vector<coloured_cell> round;
  int never = 0;
  int no_embed = 0;
  for (int i = 0; i < 8; ++i) {
    const auto row = split_fields(lines[static_cast<std::size_t>(i) + 1]);
    ASSERT_EQ(row.size(), 12u) << lines[static_cast<std::size_t>(i) + 1];
    const auto rgb = pixel_at(png, flow::atlas_cell_centre(layout, i / 2, i % 2));
    SCOPED_TRACE(lines[static_cast<std::size_t>(i) + 1]);
    if (row[2] == "0") {
      ++no_embed;
      EXPECT_EQ(rgb, (std::array<int, 3>{153, 153, 153}));
    } else if (row[10].empty()) {
      ++never;
      EXPECT_EQ(rgb, (std::array<int, 3>{255, 255, 255}));
    } else {
      round.push_back({number(row[10]), rgb});
    }
  }
  EXPECT_EQ(no_embed, 1);
  EXPECT_EQ(never, 3);
  ASSERT_EQ(round.size(), 4u);
  std::sort(round.begin(), round.end(), [](const coloured_cell& a, const coloured_cell& b) {
    return a.tau_round < b.tau_round;
  });
  // The ends of the colour map, (0.267, 0.005, 0.329) and (0.993, 0.906, 0.144), to a unit of
  // rounding.
  auto near = [](const std::array<int, 3>& got, const std::array<double, 3>& want) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(got[c] - 255 * want[c]) > 1) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(near(round.front().rgb, {0.267, 0.005, 0.329}))
      << round.front().rgb[0] << " " << round.front().rgb[1] << " " << round.front().rgb[2];
  EXPECT_TRUE(near(round.back().rgb, {0.993, 0.906, 0.144}))
      << round.back().rgb[0] << " " << round.back().rgb[1] << " " << round.back().rgb[2];
  for (std::size_t k = 1; k < round.size(); ++k) {
    ASSERT_LT(round[k - 1].tau_round, round[k].tau_round) << "member " << k;
    const auto lightness = [](const std::array<int, 3>& c) {
      return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    };
    EXPECT_LT(lightness(round[k - 1].rgb), lightness(round[k].rgb))
        << "members " << k - 1 << " and " << k << " by tau_round";
  }

  // The same atlas without --normalized still shows the ratio of those that fall back: none of
  // its cells is coloured by tau, so the round sphere's cell is white (it never falls back).
  const auto plain = run_tool(
      {"--atlas", "0:0.9:4,0:0.2:2", "--steps", "300", "--quiet", "--plot", dir.file("plain.png")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(pixel_at(dir.file("plain.png"), flow::atlas_cell_centre(layout, 0, 0)),
            (std::array<int, 3>{255, 255, 255}));
}

// The chart's title names what it shows: the plain family's title as it always was, the
// normalized flow's panels, and the curves the tables were started from by their file names.
TEST(FlowPictures, TheChartTitleNamesTheFlowAndItsStarts) {
  const auto series = [](const std::string& curve, bool normalized, bool entropy) {
    flow::flow_series s;
    s.curve = curve;
    s.normalized = normalized;
    s.entropy = {NAN, entropy ? 81.0 : NAN};
    return s;
  };
  const struct {
    std::vector<flow::flow_series> tables;
    std::string title;
  } cases[] = {
      {{series("", false, true), series("", false, false)},
       "Ricci flow of the starting family: area, roundness and predicted extinction time"},
      {{series("dir/egg.csv", false, true)},
       "Ricci flow of egg.csv: area, roundness and predicted extinction time"},
      {{series("egg.csv", true, false), series("", true, true)},
       "Area-normalized Ricci flow of the starting family and egg.csv: roundness, entropy and "
       "predicted extinction time"},
      {{series("", true, false)},
       "Area-normalized Ricci flow of the starting family: roundness and predicted extinction "
       "time"},
      {{series("a.csv", false, false), series("b/a.csv", false, false),
        series("b.csv", false, false), series("c.csv", false, false), series("d.csv", false, false),
        series("", false, false)},
       "Ricci flow of the starting family, a.csv, b.csv, c.csv and 1 more curve: area, roundness "
       "and predicted extinction time"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flow::flow_chart_title(c.tables), c.title);
  }
}

// A run from a curve names the curve on a line before its header, and the chart reads the name
// back from it; a line break in the path would end the line, so it is written as '?'.
TEST(FlowPictures, ATableFromACurveNamesItsCurve) {
  test::scratch_dir dir;
  // The egg rho = 1 + 0.3 cos u at the polar angles u = pi i / 100.
  ASSERT_TRUE(
      testing_support::write_curve_file(dir.file("lens.csv"), testing_support::egg_curve(100)));
  const std::string table = dir.file("lens-flow.csv");
  const auto run =
      run_tool({"--profile", dir.file("lens.csv"), "--steps", "5", "--normalized"}, table.c_str());
  ASSERT_EQ(run.status, 0) << run.err;
  flow::flow_series s;
  ASSERT_EQ(flow::read_flow_series(table, s), "");
  EXPECT_EQ(s.curve, dir.file("lens.csv"));
  EXPECT_TRUE(s.normalized);
  EXPECT_EQ(s.t.size(), 6U);  // the start and five commands: the header was found after it
  flow::options opts;
  opts.profile_path = "a\nb c.csv";
  opts.steps = 3;
  opts.given_resolution = true;
  opts.grid = 1601;
  EXPECT_EQ(flow::read_curve_run_made_by(flow::curve_run_made_by(opts)), "a?b c.csv");
  // A run at another resolution says so: the table is of that run.
  const auto at_grid = run_tool(
      {"--profile", dir.file("lens.csv"), "--steps", "1", "--grid", "1601", "--dt", "2e-5"});
  ASSERT_EQ(at_grid.status, 0) << at_grid.err;
  const std::string first = split_lines(at_grid.out)[0];
  EXPECT_TRUE(first.starts_with("# quellform-flow ")) << first;
  EXPECT_TRUE(
      first.ends_with(" --steps 1 --grid 1601 --dt 2e-05 --profile " + dir.file("lens.csv")))
      << first;
  EXPECT_EQ(flow::read_curve_run_made_by("command,direction,outcome"), std::nullopt);
}

// The chart of normalized tables: against tau, the roundness on a log scale, the entropy's panel
// only when there are values of it. The fixture's roundness 10^(-4 tau) over tau in [0, 1] spans
// the four decades [1e-4, 1] exactly and is a straight line on a log scale, from the top left
// of the top panel (rows 60 to 310, columns 100 to 960) to its bottom right; its t = 10 tau^2
// is no clock it could be drawn against and stay straight, and on a linear scale it would lie
// along the bottom by the middle.
TEST(FlowPictures, NormalizedTablesAreDrawnAgainstTauWithTheRoundnessOnALogScale) {
  test::scratch_dir dir;
  flow::flow_series s;
  s.label = "decay";
  s.normalized = true;
  constexpr int points = 1001;
  for (int i = 0; i < points; ++i) {
    const double tau = static_cast<double>(i) / (points - 1);
    s.tau.push_back(tau);
    s.t.push_back(10 * tau * tau);
    s.area.push_back(4 * M_PI);
    s.roundness.push_back(std::pow(10.0, -4 * tau));
    s.t_extinct.push_back(0.5);
    s.entropy.push_back(81 + std::exp(-tau));
  }
  ASSERT_EQ(flow::write_flow_chart(dir.file("with.png"), {s}), "");
  cairo_surface_t* image = cairo_image_surface_create_from_png(dir.file("with.png").c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_height(image), 980);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const auto blue = [&](int col, int row) {                  // the first colour of the key
    const unsigned char* p = data + row * stride + 4 * col;  // B, G, R, X
    return p[0] > 120 && p[2] < 100 && p[0] - p[2] > 60;
  };
  // The line's row in a column of the top panel: the middle of its blue pixels.
  const auto line_row = [&](int col, int top, int bottom) {
    int first = -1;
    int last = -1;
    for (int row = top; row <= bottom; ++row) {
      if (blue(col, row)) {
        first = first < 0 ? row : first;
        last = row;
      }
    }
    return first < 0 ? -1.0 : (first + last) / 2.0;
  };
  for (const double u : {0.125, 0.25, 0.5, 0.75, 0.875}) {
    const int col = static_cast<int>(std::lround(100 + 860 * u));
    EXPECT_NEAR(line_row(col, 61, 309), 60 + 250 * u, 2.5) << "at tau " << u;
  }
  // The entropy's panel (rows 350 to 600) holds the second curve; the last panel is t_extinct.
  int entropy_ink = 0;
  for (int row = 351; row < 600; ++row) {
    for (int col = 101; col < 960; ++col) {
      entropy_ink += blue(col, row) ? 1 : 0;
    }
  }
  EXPECT_GT(entropy_ink, 800);
  cairo_surface_destroy(image);

  // Without a value of the entropy the chart has two panels.
  std::fill(s.entropy.begin(), s.entropy.end(), NAN);
  ASSERT_EQ(flow::write_flow_chart(dir.file("without.png"), {s}), "");
  image = cairo_image_surface_create_from_png(dir.file("without.png").c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_height(image), 690);
  cairo_surface_destroy(image);
}

}  // namespace
}  // namespace qf
