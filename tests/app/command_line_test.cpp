// The window program's command line, read before any window or display exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/resolution_text.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/callbacks.h"
#include "app/display.h"
#include "app/window_state.h"
#include "solver/metric_state.h"
#include "tests/app/app_fixture.h"
#include "tests/solver/shape_curves.h"

namespace qf {
namespace {

// Text and null check are taken out of line at read time, so they hold even after its raw pointers
// have gone stale.
struct parsed {
  command_line line;
  std::vector<std::string> glut;  // glut_arguments as text, without the final null
  bool null_terminated;
};

// Builds an argument vector such as main receives, with the program name in front, and runs
// read_command_line on it. For {"--info"} the count is 2 and argv holds three entries, the last
// one null.
parsed read(std::vector<std::string> words) {
  words.insert(words.begin(), "quellform");
  // Being static, the strings outlive the call, but the next read replaces them. Of an earlier
  // result use glut, not the pointers in line.glut_arguments.
  static std::vector<std::string> storage;  // keeps the pointers valid for the checks
  // The strings must be in their final place before data() is taken below, as a later change of
  // the vector could move them.
  storage = words;
  std::vector<char*> argv;
  for (std::string& w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  parsed p{read_command_line(static_cast<int>(storage.size()), argv.data()), {}, false};
  for (char* a : p.line.glut_arguments) {
    if (a != nullptr) p.glut.emplace_back(a);
  }
  // The test for empty comes first because back() on an empty vector is undefined.
  p.null_terminated = !p.line.glut_arguments.empty() && p.line.glut_arguments.back() == nullptr;
  return p;
}

TEST(CommandLine, OwnOptionsAndGlutOptions) {
  struct case_ {
    std::vector<std::string> words;
    start_action action;
    bool info;
    std::vector<std::string> glut;
    bool no_guidance = false;
  };
  const case_ cases[] = {
      {{}, start_action::run, false, {"quellform"}},
      {{"--info"}, start_action::run, true, {"quellform"}},
      {{"--no-guidance", "-sync"}, start_action::run, false, {"quellform", "-sync"}, true},
      {{"-display", ":3", "--info", "-geometry", "640x480+10+20"},
       start_action::run,
       true,
       {"quellform", "-display", ":3", "-geometry", "640x480+10+20"}},
      {{"-iconic", "-direct", "-indirect", "-gldebug", "-sync"},
       start_action::run,
       false,
       {"quellform", "-iconic", "-direct", "-indirect", "-gldebug", "-sync"}},
      {{"-display", "--help"}, start_action::run, false, {"quellform", "-display", "--help"}},
      {{"--help"}, start_action::help, false, {}},
      {{"-h"}, start_action::help, false, {}},
      {{"--info", "--version", "--bogus"}, start_action::version, true, {}},
      {{"--help", "--version"}, start_action::help, false, {}},
  };
  for (const case_& c : cases) {
    const parsed p = read(c.words);
    const std::string name = testing::PrintToString(c.words);
    EXPECT_EQ(p.line.action, c.action) << name;
    EXPECT_EQ(p.line.info, c.info) << name;
    EXPECT_EQ(p.line.no_guidance, c.no_guidance) << name;
    EXPECT_EQ(p.glut, c.glut) << name;
    EXPECT_TRUE(p.null_terminated) << name;
    EXPECT_TRUE(p.line.message.empty()) << name;
  }
}

TEST(CommandLine, AnythingElseIsOneLineNamingIt) {
  struct case_ {
    std::vector<std::string> words;
    std::string message;
  };
  const case_ cases[] = {
      {{"--bogus"}, "quellform: unknown option \"--bogus\" (quellform --help lists the options)"},
      {{"--info", "-x"}, "quellform: unknown option \"-x\" (quellform --help lists the options)"},
      {{"shape.json"},
       "quellform: unexpected argument \"shape.json\" (quellform --help lists the options)"},
      {{"-geometry"}, "quellform: -geometry needs a value (quellform --help lists the options)"},
      {{"-sync", "-display"},
       "quellform: -display needs a value (quellform --help lists the options)"},
      {{"--bogus", "--help"},
       "quellform: unknown option \"--bogus\" (quellform --help lists the options)"},
      // Control characters in a word are shown as escapes, so that the message stays one line
      // and sends the terminal nothing but text; other bytes (UTF-8 names) as they are.
      {{"a\nb"}, "quellform: unexpected argument \"a\\nb\" (quellform --help lists the options)"},
      {{"-\x1b[2J\r\t\x7f"},
       "quellform: unknown option \"-\\x1b[2J\\r\\t\\x7f\" (quellform --help lists the options)"},
      {{"fl\xc3\xa4"
        "che\\\""},
       "quellform: unexpected argument \"fl\xc3\xa4"
       "che\\\\\\\"\" (quellform --help lists the "
       "options)"},
      // So are those of a --shape list or a --profile name quoted inside the message.
      {{"--shape", "c\x1b[2J=1"},
       "quellform: --shape: unknown mode \"c\\x1b[2J\" (the modes are c3, c5, ..., c21) "
       "(quellform --help lists the options)"},
      {{"--profile", "/no\nsuch"},
       "quellform: --profile \"/no\\nsuch\": cannot be opened: No such file or directory "
       "(quellform --help lists the options)"},
  };
  for (const case_& c : cases) {
    const parsed p = read(c.words);
    EXPECT_EQ(p.line.action, start_action::error) << c.message;
    EXPECT_EQ(p.line.message, c.message);
    for (std::size_t k = 0; k < p.line.message.size(); ++k) {
      const auto byte = static_cast<unsigned char>(p.line.message[k]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7f)
          << "control character at " << k << ": " << c.message;
    }
  }
}

TEST(CommandLine, HelpAndVersionTexts) {
  const std::string help = help_text();
  EXPECT_TRUE(help.starts_with(
      "Usage: quellform [--info] [--no-guidance] [--shape c3=A,c5=B,... | --profile FILE]\n"
      "                 [--grid N] [--dt DT] [--dimension 2|3] [--surgery RHO]\n"
      "                 [GLUT options]\n"));
  for (const char* option :
       {"--info", "--no-guidance", "--shape", "--profile", "--grid", "--dt", "--dimension",
        "--surgery", "--help", "--version", "-display", "-geometry"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find("\nspace "), std::string::npos) << "the key table follows";
  EXPECT_TRUE(help.ends_with("\n"));
  EXPECT_EQ(version_text(), "quellform " QUELLFORM_VERSION "\n");
}

// The egg, distance 1 + 0.3 cos u from its centre at the polar angle u, as an r,z file in a
// directory of its own; removed with the object.
class egg_file {
 public:
  egg_file()
      : dir_(std::filesystem::temp_directory_path() /
             ("quellform-egg-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    testing_support::write_curve_file(path(), testing_support::egg_curve(400));
  }
  ~egg_file() { std::filesystem::remove_all(dir_); }
  egg_file(const egg_file&) = delete;
  egg_file& operator=(const egg_file&) = delete;
  std::string path() const { return (dir_ / "egg.csv").string(); }

 private:
  std::filesystem::path dir_;
};

TEST(CommandLine, ShapeAndProfileAreReadAndTriedAtOnce) {
  const parsed shape = read({"--shape", "c3=0.2,c7=0.05", "--info"});
  ASSERT_EQ(shape.line.action, start_action::run) << shape.line.message;
  // The modes stand in the order c3, c5, c7, so c5, which was not named, must come out as 0
  // between the two given values.
  EXPECT_EQ(shape.line.shape, (family_modes{0.2, 0, 0.05}));
  // The program's own options and their values must not reach GLUT.
  EXPECT_EQ(shape.glut, std::vector<std::string>{"quellform"});

  const egg_file egg;
  const parsed curve = read({"--profile", egg.path()});
  ASSERT_EQ(curve.line.action, start_action::run) << curve.line.message;
  EXPECT_EQ(curve.line.profile_path, egg.path());
  // One radius for each of the 401 points; the heading line "r,z" does not count as one.
  EXPECT_EQ(curve.line.profile_r.size(), 401U);

  const std::string tail = " (quellform --help lists the options)";
  // The value c3=2 is well formed and is refused only because the shape is tried while the command
  // line is read. The missing file's message ends with the system's own reason.
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"--shape"}, "--shape needs a value"},
      {{"--shape", "c4=1"}, "--shape: unknown mode \"c4\" (the modes are c3, c5, ..., c21)"},
      {{"--shape", "c3=2"}, "--shape: the starting shape c3=2 cannot be embedded"},
      {{"--shape", "c3=0.1", "--shape", "c5=0.1"}, "--shape given twice"},
      {{"--shape", "c3=0.1", "--profile", egg.path()}, "--shape and --profile exclude each other"},
      {{"--profile", egg.path() + ".missing"},
       "--profile \"" + egg.path() + ".missing\": cannot be opened: No such file or directory"},
  };
  for (const auto& [words, message] : refusals) {
    const parsed p = read(words);
    EXPECT_EQ(p.line.action, start_action::error) << message;
    EXPECT_EQ(p.line.message, "quellform: " + message + tail);
  }
}

// A prolate spheroid r = sin u, z = -c cos u of aspect c, as an r,z file of 401 points.
std::string write_spheroid(const std::filesystem::path& dir, double aspect) {
  const std::filesystem::path path = dir / ("spheroid-" + std::to_string(aspect) + ".csv");
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("r,z\n", f);
  for (int i = 0; i <= 400; ++i) {
    const double u = pi * i / 400;
    std::fprintf(f, "%.17g,%.17g\n", i == 0 || i == 400 ? 0.0 : std::sin(u), -aspect * std::cos(u));
  }
  std::fclose(f);
  return path.string();
}

// A start beyond the family that the window's grid does not resolve is refused before a window
// opens, in the batch tool's words, naming a grid that resolves it; one the grid resolves opens,
// and at the grid named the refused one opens too.
TEST(CommandLine, AStartTheGridDoesNotResolveIsRefusedNamingAGridThatDoes) {
  const egg_file egg;  // its folder holds the spheroids too
  const std::filesystem::path dir = std::filesystem::path(egg.path()).parent_path();
  const parsed gentle = read({"--profile", write_spheroid(dir, 2)});
  EXPECT_EQ(gentle.line.action, start_action::run) << gentle.line.message;

  const std::string sharp = write_spheroid(dir, 4);
  const parsed refused = read({"--profile", sharp});
  ASSERT_EQ(refused.line.action, start_action::error);
  EXPECT_TRUE(refused.line.message.starts_with("quellform: --profile: ")) << refused.line.message;
  const auto at = refused.line.message.find("--grid ");
  ASSERT_NE(at, std::string::npos) << refused.line.message;
  const std::string grid = refused.line.message.substr(
      at + 7, refused.line.message.find_first_not_of("0123456789", at + 7) - (at + 7));
  std::vector<std::string> words = {"--profile", sharp, "--grid", grid};
  if (const auto step = refused.line.message.find("--dt "); step != std::string::npos) {
    words.push_back("--dt");
    words.push_back(refused.line.message.substr(
        step + 5, refused.line.message.find_first_of(" ),;", step + 5) - (step + 5)));
  }
  const parsed at_named = read(words);
  EXPECT_EQ(at_named.line.action, start_action::run) << at_named.line.message;
  window_state().resize(default_grid_points, default_dt);
  reset_program_state();
}

// Each case leaves the window's state at the default resolution again, as the other tests of
// this program expect it.
class CommandLineResolution : public AppTest {
 protected:
  void TearDown() override {
    window_state().resize(default_grid_points, default_dt);
    reset_program_state();
  }
};

// --grid and --dt remake the window's state before the start is tried there, in any order
// with the shape; the opened shape is the one a state of that resolution starts on its own.
TEST_F(CommandLineResolution, GridAndStepRemakeTheWindowsStateBeforeTheStart) {
  struct case_ {
    std::vector<std::string> words;
    int grid;
    double dt;
  };
  const case_ cases[] = {
      {{"--grid", "1601"}, 1601, default_dt},
      {{"--dt", "5e-5", "--grid", "201"}, 201, 5e-5},
      {{"--shape", "c3=0.2,c5=0.05", "--grid", "+401", "--dt", "0.0002"}, 401, 2e-4},
      {{"--grid", "12801", "--dt", "1e-6", "--shape", "c3=0.3,c5=0.1"}, 12801, 1e-6},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const parsed p = read(c.words);
    ASSERT_EQ(p.line.action, start_action::run) << p.line.message;
    EXPECT_TRUE(p.line.resolution_given);
    EXPECT_EQ(p.line.grid, c.grid);
    EXPECT_EQ(p.line.dt, c.dt);
    // What main does next: the program's start state, then the shape of the command line.
    reset_program_state();
    start_command_line_shape(p.line);
    EXPECT_EQ(window_state().points, c.grid);
    EXPECT_EQ(static_cast<int>(h.size()), c.grid);
    EXPECT_EQ(dt, c.dt);
    solver_state alone(c.grid, c.dt);
    set_solver_parameters(alone);
    if (p.line.shape) {
      ASSERT_TRUE(start_family(alone, *p.line.shape));
    } else {
      ASSERT_TRUE(start_family(alone, family_modes{}));
    }
    EXPECT_TRUE(arrays_identical("h", h, alone.h));
    EXPECT_TRUE(arrays_identical("m", m, alone.m));
    EXPECT_TRUE(arrays_identical("x", x, alone.x));
    window_state().resize(default_grid_points, default_dt);
  }
  // Without either the state keeps the default resolution.
  const parsed plain = read({"--info"});
  EXPECT_FALSE(plain.line.resolution_given);
  EXPECT_EQ(window_state().points, default_grid_points);
}

// Refused resolutions: one line in the batch tool's words, status 2 from main before any
// window opens. The largest stable step at 801 points is 1e-3, at 3201
// points 9.650344709159374e-05.
TEST_F(CommandLineResolution, BadGridsAndStepsAreRefusedInTheToolsWords) {
  const std::string tail = " (quellform --help lists the options)";
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"--grid"}, "--grid needs a value"},
      {{"--dt"}, "--dt needs a value"},
      {{"--grid", "800"}, "--grid: \"800\" is even (the equator must be a grid point)"},
      {{"--grid", "199"}, "--grid: \"199\" is not a whole number from 201 to 12801"},
      {{"--grid", "12803"}, "--grid: \"12803\" is not a whole number from 201 to 12801"},
      {{"--grid", "8e2"}, "--grid: \"8e2\" is not a whole number from 201 to 12801"},
      {{"--grid", "801.0"}, "--grid: \"801.0\" is not a whole number from 201 to 12801"},
      {{"--grid", ""}, "--grid: \"\" is not a whole number from 201 to 12801"},
      {{"--dt", "0"}, "--dt: \"0\" is not a positive number"},
      {{"--dt", "-1e-4"}, "--dt: \"-1e-4\" is not a positive number"},
      {{"--dt", "fast"}, "--dt: \"fast\" is not a finite number"},
      {{"--dt", "1e400"}, "--dt: \"1e400\" is out of the range of numbers (beyond ±1.8e308)"},
      {{"--dt", "0.0011"},
       "--dt 0.0011 is above 0.001, the largest stable step of this start at --grid 801"},
      {{"--grid", "3201"},
       "--dt 1e-04 is above 9.650344709159374e-05, the largest stable step of this start at "
       "--grid 3201"},
      {{"--shape", "c3=2", "--grid", "401"}, "--shape: the starting shape c3=2 cannot be embedded"},
  };
  for (const auto& [words, message] : refusals) {
    const parsed p = read(words);
    EXPECT_EQ(p.line.action, start_action::error) << message;
    EXPECT_EQ(p.line.message, "quellform: " + message + tail);
    window_state().resize(default_grid_points, default_dt);
  }
}

// The page link's grid= and dt=: read as the window's --grid and --dt, a refused value ignored
// with one console line in the same words, the state remade at what remains.
TEST_F(CommandLineResolution, TheLinksGridAndStepAreTakenOrIgnoredWithAWarning) {
  struct case_ {
    const char* grid;
    const char* dt;
    int points;
    double step;
    std::vector<std::string> warnings;
  };
  const case_ cases[] = {
      {nullptr, nullptr, default_grid_points, default_dt, {}},
      {"1601", nullptr, 1601, default_dt, {}},
      {"401", "2e-4", 401, 2e-4, {}},
      {nullptr, "5e-5", default_grid_points, 5e-5, {}},
      {"800",
       "5e-5",
       default_grid_points,
       5e-5,
       {"quellform: grid=800 is even (the equator must be a grid point); ignoring it"}},
      {"1601", "-1", 1601, default_dt, {"quellform: dt=-1 is not a positive number; ignoring it"}},
      {"x\ny",
       "1e400",
       default_grid_points,
       default_dt,
       {"quellform: grid=x\\ny is not a whole number from 201 to 12801; ignoring it",
        "quellform: dt=1e400 is out of the range of numbers (beyond ±1.8e308); ignoring it"}},
      {"3201",
       nullptr,
       default_grid_points,
       default_dt,
       {"quellform: dt=1e-04 is above 9.650344709159374e-05, the largest stable step of this "
        "start at grid=3201; ignoring grid and dt"}},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.grid ? c.grid : "-") << " " << (c.dt ? c.dt : "-"));
    EXPECT_EQ(apply_link_resolution(c.grid, c.dt), c.warnings);
    EXPECT_EQ(window_state().points, c.points);
    EXPECT_EQ(static_cast<int>(m.size()), c.points);
    EXPECT_EQ(dt, c.step);
    // The program's start state at that resolution: the round sphere, embedded.
    EXPECT_EQ(still_ok, 1);
    EXPECT_EQ(make_xy(), 1);
    window_state().resize(default_grid_points, default_dt);
  }
}

using WindowStart = AppTest;

// h, m, sm, x, y and the parallels as in `then` (n keeps tm, so the snapshot's scalars differ).
testing::AssertionResult same_shape(const metric_snapshot& then) {
  for (const auto& r :
       {arrays_identical("h", h, then.h_), arrays_identical("m", m, then.m_),
        arrays_identical("sm", sm, then.sm_), arrays_identical("x", x, then.x_),
        arrays_identical("y", y, then.y_), arrays_identical("para_i", para_i, then.para_i_)}) {
    if (!r) {
      return r;
    }
  }
  return testing::AssertionSuccess();
}

// The window opens on the curve, n brings it back after the flow, and a drag leaves it alone.
TEST_F(WindowStart, OpensOnACurveAndNReturnsToIt) {
  const egg_file egg;
  const parsed curve = read({"--profile", egg.path()});
  ASSERT_EQ(curve.line.action, start_action::run) << curve.line.message;
  // Reading the command line also tries the shape, so the reset comes after it and the window's
  // start does not depend on what the trial computed.
  reset_program_state();
  start_command_line_shape(curve.line);
  // The egg reaches 1.3 from its centre on one side and 0.7 on the other; the family member in the
  // next test expects 0 here.
  EXPECT_EQ(lopsided, 1);
  const metric_snapshot start = metric_snapshot::take();
  for (int press = 0; press < 20; ++press) {
    special(key_up, 0, 0);
  }
  // Without this check the return below would prove nothing: the shape could have stayed the same
  // all along.
  EXPECT_FALSE(same_shape(start));
  keyboard('n', 0, 0);
  EXPECT_TRUE(same_shape(start));
  // The drag comes after n, which has put the program back into choosing shapes, the mode in which
  // a drag could alter the coefficients.
  mouse(left_button, button_down, 100, 100);
  motion(250, 180);
  mouse(left_button, button_up, 250, 180);
  EXPECT_TRUE(same_shape(start));
  EXPECT_EQ(c3, 0);
}

// A curve's notes, in the batch tool's words and order (its size first, then what reading it
// changed), are the window's note at the start, shown in the corner with the guidance until the
// first key; a curve that needs none leaves the corner to the first-minute hint.
TEST_F(WindowStart, ShowsTheCurvesNotesAsTheToolGivesThem) {
  const std::string size_note =
      "note: lifetime area/8pi = 5e+05 (the unit sphere's 0.5): about 1.25e+09 flow commands; "
      "a curve in smaller units flows faster";
  struct case_ {
    const char* name;
    double scale;        // the sphere's radius, in the file's units
    bool repeated_pole;  // the first point written twice
    bool last_off_axis;  // the last r as sin(pi) gives it, 1.2e-16 times the scale
    std::vector<std::string> notes;
  };
  const case_ cases[] = {
      {"exact", 1, false, false, {}},
      {"as numpy writes it",
       1,
       false,
       true,
       {"note: the last point's r = 1.22e-16 taken as on the axis (r = 0)"}},
      {"repeated pole", 1, true, false, {"note: a repeated pole point merged (1 point dropped)"}},
      {"millimetres", 1000, false, false, {size_note}},
      {"all three",
       1000,
       true,
       true,
       {size_note, "note: a repeated pole point merged (1 point dropped)",
        "note: the last point's r = 1.22e-13 taken as on the axis (r = 0)"}},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quellform-notes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const case_& c : cases) {
    const std::string path = (dir / "curve.csv").string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("r,z\n", f);
    for (int i = c.repeated_pole ? -1 : 0; i <= 40; ++i) {
      const int k = std::max(i, 0);
      const double u = pi * k / 40;
      const double r = k == 0 || (k == 40 && !c.last_off_axis) ? 0 : std::sin(u);
      std::fprintf(f, "%.17g,%.17g\n", c.scale * r, -c.scale * std::cos(u));
    }
    std::fclose(f);
    reset_program_state();
    const parsed line = read({"--profile", path});
    ASSERT_EQ(line.line.action, start_action::run) << c.name << ": " << line.line.message;
    EXPECT_EQ(line.line.profile_notes, c.notes) << c.name;
    start_command_line_shape(line.line);
    std::string expected;
    for (const std::string& note : c.notes) {
      expected += (expected.empty() ? "--profile \"" + path + "\": " : "; ") + note;
    }
    EXPECT_EQ(window_note, expected) << c.name;
    std::string shown;
    for (const std::string& l : corner_lines_at(steady_seconds() + 3600)) {
      shown += l.starts_with("  ") ? l.substr(1) : " " + l;  // the wrapped lines joined again
    }
    if (!expected.empty()) {
      EXPECT_NE(shown.find(expected), std::string::npos) << c.name << ": the corner shows" << shown;
    }
    keyboard('i', 0, 0);  // the first key: the note has been read
    keyboard('i', 0, 0);
    EXPECT_EQ(window_note, "") << c.name;
  }
  std::filesystem::remove_all(dir);
}

// The window opens on a many-mode member; a drag moves c3 and c5 and keeps the higher modes, so
// the shape shown is the member of the moved coefficients; n returns to it.
TEST_F(WindowStart, OpensOnAManyModeMemberAndDragsKeepTheHigherModes) {
  const parsed shape = read({"--shape", "c3=0.1,c7=0.05"});
  ASSERT_EQ(shape.line.action, start_action::run) << shape.line.message;
  reset_program_state();
  start_command_line_shape(shape.line);
  EXPECT_EQ(lopsided, 0);
  // Index 0 is c7, the first mode after c3 and c5, which are kept in variables of their own.
  EXPECT_EQ(higher_modes[0], 0.05);
  mouse(left_button, button_down, 100, 100);
  motion(200, 100);  // 100 pixels right: c3 + 0.1
  mouse(left_button, button_up, 200, 100);
  // Taken after the drag, since n must return to the moved coefficients and not to those of the
  // command line. It also keeps c3 and c5 for the rebuild at the end.
  const metric_snapshot dragged = metric_snapshot::take();
  EXPECT_EQ(higher_modes[0], 0.05);
  for (int press = 0; press < 5; ++press) {
    special(key_up, 0, 0);
  }
  keyboard('n', 0, 0);
  EXPECT_TRUE(same_shape(dragged));
  // The member is built afresh from the dragged c3 and c5 with c7 = 0.05, and must agree bit for
  // bit with what the drag produced. This overwrites the current shape, so it comes last.
  ASSERT_TRUE(start_family({dragged.c3_, dragged.c5_, 0.05}));
  EXPECT_TRUE(arrays_identical("sm", sm, dragged.sm_));
}

}  // namespace
}  // namespace qf
