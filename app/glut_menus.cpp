// The pop-up menus in GLUT: built from the entries of app/callbacks.h, labelled again from the
// state whenever a frame is drawn with no menu open, and two workarounds for freeglut's menus on
// Mesa, explained where they are made.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <array>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "app/start_up.h"
#include "app/window_state.h"

namespace qf {

namespace {

// A menu made here: its GLUT identifier, the GLUT window that freeglut made for it, and the
// labels it now shows. Written by make_menus() and label_menus(), read by the menu callbacks
// below; identifiers 0 before make_menus().
struct glut_menu {
  int id = 0;
  int window = 0;
  std::vector<std::string> labels;
};
// The Spotlight submenu, the View submenu and the main menu, in that order.
std::array<glut_menu, 3> menus;

// The GLUT window the menus are attached to; 0 before make_menus().
int menus_window = 0;

// Milliseconds after a menu opens at which the open menus are first drawn again, and from then
// on between redraws while one is open (see menu_opened).
constexpr unsigned first_redraw_ms = 40;
constexpr unsigned redraw_every_ms = 100;

// Adds the entries to the menu now current; a value -1 is the submenu `submenu_ids` gives next.
void add_entries(glut_menu& menu, const std::vector<menu_entry>& entries,
                 std::vector<int> submenu_ids) {
  std::size_t next_submenu = 0;
  for (const menu_entry& e : entries) {
    if (e.value == -1) {
      glutAddSubMenu(e.label.c_str(), submenu_ids.at(next_submenu++));
    } else {
      glutAddMenuEntry(e.label.c_str(), e.value);
    }
    menu.labels.push_back(e.label);
  }
}

void relabel(glut_menu& menu, const std::vector<menu_entry>& entries,
             std::vector<int> submenu_ids) {
  std::size_t next_submenu = 0;
  bool current = false;
  for (std::size_t k = 0; k < entries.size() && k < menu.labels.size(); ++k) {
    const menu_entry& e = entries[k];
    const int submenu = e.value == -1 ? submenu_ids.at(next_submenu++) : 0;
    if (menu.labels[k] == e.label) {
      continue;
    }
    if (!current) {
      glutSetMenu(menu.id);
      current = true;
    }
    // GLUT counts the entries from 1.
    if (e.value == -1) {
      glutChangeToSubMenu(static_cast<int>(k) + 1, e.label.c_str(), submenu);
    } else {
      glutChangeToMenuEntry(static_cast<int>(k) + 1, e.label.c_str(), e.value);
    }
    menu.labels[k] = e.label;
  }
}

// Which chain of redraw timers is current: each opening of a menu starts one, and a chain that
// finds a later one started (or the menu closed) ends. 0 at start.
int redraw_chain = 0;

void redraw_menus(int chain) {
  if (menu_open != 1 || chain != redraw_chain) {
    return;
  }
  glutTimerFunc(redraw_every_ms, redraw_menus, chain);
  const int main_window = glutGetWindow();
  for (const glut_menu& menu : menus) {
    glutSetWindow(menu.window);
    glutPostRedisplay();
  }
  if (main_window != 0) {
    glutSetWindow(main_window);
  }
}

// NOTE: freeglut draws a menu in a window of its own with one GL context shared by all menus,
// and sizes the window to the menu as it opens it. The first frame of a freshly opened menu is
// drawn before the X server's answer to the resize has come back, so the context still has the
// viewport of the window's earlier size (300 x 300 for a menu never opened before): the menu
// comes out scaled into the wrong viewport, a black box with its entries pushed to the bottom
// and cut off, until the pointer crosses an entry and freeglut draws it again, after the resize
// has set the viewport. A plain freeglut program shows the same. Drawn again shortly after it
// opens, the menu is right without the user's help; a submenu opens later, with no callback to
// tell of it, so the open menus are drawn again every redraw_every_ms while one is open (a few
// hundred grey pixels and a few words each time).
void menu_opened(int status, int /*x*/, int /*y*/) {
  const bool open = status == GLUT_MENU_IN_USE;
  const bool was_open = menu_open == 1;
  menu_status(open);
  if (open && !was_open) {
    glutTimerFunc(first_redraw_ms, redraw_menus, ++redraw_chain);
  }
}

// A key typed into a menu's own window (without a window manager the keyboard follows the
// pointer, and the pointer is on the open menu): Escape closes the menu, as it does from the
// main window; every other key is the main window's.
void menu_key(unsigned char key, int x, int y) {
  glutSetWindow(menus_window);
  keyboard(key, x, y);
}

}  // namespace

void make_menus() {
  // NOTE: freeglut makes one window per menu, right after the windows made before it, and leaves
  // the current window as it was; the program's only other window is the main one, so the menus'
  // windows follow its identifier in the order the menus are made.
  const int main_window = glutGetWindow();
  menus_window = main_window;
  int next_window = main_window + 1;

  glut_menu& spotlight_menu = menus[0];
  spotlight_menu.id = glutCreateMenu(spotlight_select);
  spotlight_menu.window = next_window++;
  add_entries(spotlight_menu, spotlight_menu_entries(), {});

  glut_menu& view_menu = menus[1];
  view_menu.id = glutCreateMenu(view_select);
  view_menu.window = next_window++;
  add_entries(view_menu, view_menu_entries(), {});

  // The first four entries keep their places; the later ones follow them.
  glut_menu& main_menu = menus[2];
  main_menu.id = glutCreateMenu(main_menu_select);
  main_menu.window = next_window++;
  add_entries(main_menu, main_menu_entries(), {spotlight_menu.id, view_menu.id});
  glutAttachMenu(GLUT_RIGHT_BUTTON);

  glutMenuStatusFunc(menu_opened);
  for (const glut_menu& menu : menus) {
    glutSetWindow(menu.window);
    glutKeyboardFunc(menu_key);
  }
  glutSetWindow(main_window);
}

void label_menus() {
  // freeglut refuses to change a menu while one is open.
  if (menu_open == 1 || menus[2].id == 0) {
    return;
  }
  const int current = glutGetMenu();
  relabel(menus[0], spotlight_menu_entries(), {});
  relabel(menus[1], view_menu_entries(), {});
  relabel(menus[2], main_menu_entries(), {menus[0].id, menus[1].id});
  if (current != 0) {
    glutSetMenu(current);
  }
}

}  // namespace qf
