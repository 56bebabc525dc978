// The page's program-wide state beside the window program's (app/): what the frame loop runs.
#pragma once

#include <string>

namespace qf {

// A frame is to be drawn at the next animation frame; true at start (the first frame).
extern bool redisplay_pending;

// play_tick() (app/play.h) runs before each animation frame's drawing; false at start.
extern bool play_ticks_on;

// Steady-clock seconds (steady_seconds(), app/window_state.h) at which a redraw is due
// (request_redisplay_after); infinity when none is, as at start.
extern double redisplay_due_at;

}  // namespace qf

namespace qf {

// The name of a picture of the page's download: "quellform-c3_A-c5_B" with "-cK_C" for each
// higher mode that is not 0, then the flow commands of the shape (shape_record.commands, four
// digits at least) and ".png", each coefficient in its screen form (screen_number,
// util/number_text.h: quellform-c3_0.3-c5_0.1-0240.png). Only characters a shell takes unquoted.
std::string picture_download_name();

// The name of the picture the last download was given, set by write_png (web/png_download.cpp);
// the frame loop tells it in the corner and empties it. Empty at start.
extern std::string page_picture_saved;

// The link's dimension= (`text` null: not in the link, 2): 3 or 2 as the text reads by the
// program's number reader (base/number_reading.h); any other value counts as 2, its refusal
// appended to `words` (unless null) in the words the window gives --dimension, with the line's end.
int link_dimension(const char* text, std::string* words);

}  // namespace qf

extern "C" {
// The mode list of the shape now, "c3=A,c5=B[,cK=C ...]" (web/page_link.cpp).
const char* qf_page_shape();
}
