// What the window shows beyond the surface and the metric view: the overlays, the colouring and
// zoom of the surface, and a line of news for the user. Written by the keys and the menu, read
// by the drawing. The values given are those at program start (reset_window_state()).
#pragma once

#include <string>

namespace qf {

// 1: the info overlay (mode, numbers, play) at the top left. 0 at start (1 with --info).
extern int show_info;
// 1: the help overlay (every key, button and menu entry). 0 at start.
extern int show_help;
// 1: the surface is coloured by its Gaussian curvature. 0 at start.
extern int curvature_colours;
// 1: zoom to fit, the picture scaled so that the surface keeps the size it had when its shape
// was chosen. 0 at start.
extern int zoom_to_fit;
// A line of news for the info overlay: the picture just saved, or why it could not be, or why
// play did not start; shown while the info overlay is on, and on its own otherwise, until the
// next key press or menu choice. Empty at start.
extern std::string window_note;

// Every variable above to its start value.
void reset_window_state();

}  // namespace qf
