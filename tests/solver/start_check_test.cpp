// Honest starts: a start beyond the two-mode family is either within tolerance at the default
// grid or refused naming a grid; at the named grid the started shape has the area of the shape
// given (against its closed form, not the measure's own numbers) and its first commands lose area
// at Gauss-Bonnet's 8 pi, and the grid before it does not resolve the start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/flow_command.h"
#include "solver/metric_state.h"
#include "solver/normalize.h"
#include "solver/start_check.h"
#include "solver/start_profile.h"
#include "solver/start_shape.h"

namespace qf {
namespace {

// The meridian of the spheroid of equatorial radius 1 and polar half-axis `aspect`, 401 points
// from pole to pole, and its area in closed form.
struct spheroid {
  std::vector<double> r, z;
  double area;
};
spheroid make_spheroid(double aspect) {
  spheroid s;
  for (int i = 0; i <= 400; ++i) {
    const double u = pi * i / 400;
    s.r.push_back(i == 0 || i == 400 ? 0.0 : std::sin(u));
    s.z.push_back(aspect * std::cos(u));
  }
  const double e = std::sqrt(1 - 1 / (aspect * aspect));
  s.area = 2 * pi * (1 + aspect / e * std::asin(e));
  return s;
}

// The family member's area in closed form: 2 pi int_0^pi r dphi with int sin k phi = 2 / k.
double family_area(const family_modes& c) {
  double top = 2;
  double bottom = 1;
  for (int i = 0; i < n_family_modes; ++i) {
    const int k = 3 + 2 * i;
    top += 2 * c[i] / k;
    bottom += k * c[i];
  }
  return 2 * pi * top / bottom;
}

// Area of the started state against `exact`, and its rate of area loss over ten commands
// against 8 pi, each relative; false in `flowed` when a command was not accepted.
struct independent {
  double area_error;
  double rate_error;
  bool flowed;
};
independent check(solver_state& s, double exact) {
  independent out{std::fabs(metric_area(s) - exact) / exact, 0, true};
  const double a0 = metric_area(s);
  for (int c = 0; c < 10; ++c) {
    out.flowed = out.flowed && flow_command(s, flow_direction::forward) == flow_outcome::accepted;
  }
  out.rate_error = std::fabs((a0 - metric_area(s)) / (40 * s.dt) / (8 * pi) - 1);
  return out;
}

TEST(HonestStart, EachStartIsWithinToleranceOrNamesAGridThatResolvesIt) {
  const struct {
    const char* name;
    double aspect;  // a spheroid from points, or 0 for the modes below
    family_modes modes;
    bool within_at_default;
    bool some_grid_resolves;
  } cases[] = {
      {"spheroid 2", 2, {}, true, true},
      {"spheroid 4", 4, {}, false, true},
      {"spheroid 10", 10, {}, false, true},
      {"spheroid 20", 20, {}, false, false},
      {"c3 0.1, c7 0.01", 0, {0.1, 0, 0.01}, true, true},
      {"c3 0.1, c21 0.02", 0, {0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0.02}, false, true},
  };
  for (const auto& c : cases) {
    const spheroid curve = make_spheroid(c.aspect > 0 ? c.aspect : 2);
    const double exact = c.aspect > 0 ? curve.area : family_area(c.modes);
    auto resolve = [&](int points, double dt) {
      return c.aspect > 0 ? resolve_profile_start(points, dt, curve.r, curve.z)
                          : resolve_family_start(points, dt, c.modes);
    };
    auto start = [&](solver_state& s) {
      return c.aspect > 0 ? start_profile(s, curve.r, curve.z) == profile_problem::none
                          : start_family(s, c.modes);
    };
    const start_resolution r = resolve(default_grid_points, default_dt);
    EXPECT_EQ(within_tolerance(r.measured), c.within_at_default) << c.name;
    EXPECT_EQ(r.found, c.some_grid_resolves) << c.name;
    if (!r.found) {
      // Not even the finest grid starts it faithfully.
      solver_state finest(grid_points_max, default_dt);
      ASSERT_TRUE(start(finest)) << c.name;
      const independent i = check(finest, exact);
      EXPECT_TRUE(!i.flowed || i.area_error > start_area_tolerance ||
                  i.rate_error > start_rate_tolerance)
          << c.name << ": area " << i.area_error << ", rate " << i.rate_error;
      EXPECT_NE(start_refusal(r, default_dt).find("no grid up to 12801 points"), std::string::npos)
          << start_refusal(r, default_dt);
      continue;
    }
    solver_state named(r.points, r.dt);
    ASSERT_TRUE(start(named)) << c.name;
    const independent i = check(named, exact);
    EXPECT_TRUE(i.flowed) << c.name;
    EXPECT_LE(i.area_error, start_area_tolerance) << c.name << " at " << r.points;
    EXPECT_LE(i.rate_error, start_rate_tolerance) << c.name << " at " << r.points;
    if (r.points > default_grid_points) {
      EXPECT_FALSE(within_tolerance(resolve((r.points + 1) / 2, r.dt).measured)) << c.name;
      EXPECT_NE(start_refusal(r, default_dt).find("use --grid " + std::to_string(r.points)),
                std::string::npos)
          << start_refusal(r, default_dt);
    }
  }
}

}  // namespace
}  // namespace qf
