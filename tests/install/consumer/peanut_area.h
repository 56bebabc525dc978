// What the consumer's shared library offers its program: the peanut's area after some flow
// commands, and the radius of its equator on the drawn surface.
#pragma once

struct peanut_figures {
  double area;            // metric_area() after the commands
  double equator_radius;  // distance of grid point 400 from the axis, in the surface's units
  int accepted;           // commands of those run that were accepted at the first attempt
};

// Starts the peanut c3 = 0.3, c5 = 0.1 and runs `commands` forward flow commands.
peanut_figures peanut_after(int commands);
