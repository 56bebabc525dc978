#include <GL/glut.h>

#include "app/callbacks.h"
#include "app/start_up.h"

namespace qf {

void make_menus() {
  const int spotlight_menu = glutCreateMenu(spotlight_select);
  glutAddMenuEntry("Turn off", menu_spotlight_off);
  glutAddMenuEntry("Turn on", menu_spotlight_on);

  const int view_menu = glutCreateMenu(view_select);
  glutAddMenuEntry("Info", menu_view_info);
  glutAddMenuEntry("Help", menu_view_help);
  glutAddMenuEntry("Curvature colours", menu_view_curvature);
  glutAddMenuEntry("Zoom to fit", menu_view_zoom);
  glutAddMenuEntry("Reset view", menu_view_reset);
  glutAddMenuEntry("Area-keeping flow", menu_view_area_keeping);

  // The first four entries keep their places; the later ones follow them.
  glutCreateMenu(main_menu_select);
  glutAddMenuEntry("New shape", menu_new_shape);
  glutAddMenuEntry("Flow", menu_flow);
  glutAddSubMenu("Spotlight", spotlight_menu);
  glutAddMenuEntry("Quit", menu_quit);
  glutAddSubMenu("View", view_menu);
  glutAddMenuEntry("Play / pause", menu_play);
  glutAddMenuEntry("Save picture", menu_save_picture);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
}

}  // namespace qf
