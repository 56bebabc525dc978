#include <GL/glut.h>

#include "app/callbacks.h"
#include "app/start_up.h"

namespace qf {

void make_menus() {
  const int spotlight_menu = glutCreateMenu(spotlight_select);
  glutAddMenuEntry("Turn off", menu_spotlight_off);
  glutAddMenuEntry("Turn on", menu_spotlight_on);

  glutCreateMenu(main_menu_select);
  glutAddMenuEntry("New shape", menu_new_shape);
  glutAddMenuEntry("Flow", menu_flow);
  glutAddSubMenu("Spotlight", spotlight_menu);
  glutAddMenuEntry("Quit", menu_quit);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
}

}  // namespace qf
