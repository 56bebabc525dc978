// render_text_block, text_block_metrics and text_block_font_family (render/text_block.h) with
// Cairo and FreeType: the text backend of the desktop's programs (quellform_text_cairo). No
// OpenGL here; render/text_block.cpp draws the block into the frame.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "render/text_block.h"

namespace qf {

namespace {

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The whole pixels a length of `v` takes: v rounded up, where v is what Cairo reports for a
// length that hinting has made whole. NOTE: Cairo divides the hinted metrics by the font size and
// multiplies them back, so a line of 12 px at 10 px comes back as 12.000000000000002; rounded up
// as it stands it would take 13 px at some sizes and 12 at others. Within a millionth of a whole
// number the length is taken as that number.
int whole_pixels(double v) {
  return static_cast<int>(std::ceil(v - 1e-6));
}

using context_ptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The face of the pinned file, or (file missing) fontconfig's "monospace".
cairo_font_face_t* make_face() {
  if (::access(text_block_font_file, R_OK) == 0) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern != nullptr) {
      FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(text_block_font_file));
      FcPatternAddInteger(pattern, FC_INDEX, 0);
      cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
      FcPatternDestroy(pattern);
      if (cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS) {
        return face;
      }
      cairo_font_face_destroy(face);
    }
  }
  return cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

// NOTE: one face for the whole process, made on first use and kept. Cairo keys its caches of
// scaled fonts and their glyphs by the face: a new face for every block would fill those caches
// with copies of the same font, frame after frame (a long session grew by more than a
// megabyte), where one face lets every block reuse the glyphs already set. Only a face whose
// font could not be made is let go (renew_face), so that the next block makes it anew.
cairo_font_face_t*& face_slot() {
  static cairo_font_face_t* face = nullptr;
  return face;
}

cairo_font_face_t* pinned_face() {
  if (face_slot() == nullptr) {
    face_slot() = make_face();
  }
  return face_slot();
}

// NOTE: a pattern face that could not be resolved (its first size set with no file descriptor
// free) keeps the failure for good; every context that holds it keeps its own reference.
void renew_face() {
  cairo_font_face_destroy(face_slot());
  face_slot() = nullptr;
}

void choose_font(cairo_t* cr, double font_px) {
  cairo_set_font_face(cr, pinned_face());  // the context holds its own reference
  cairo_set_font_size(cr, font_px);
  // NOTE: the rendering options are fixed here too, not left to the machine's fontconfig
  // settings, so that the glyphs and the metrics (rounded to whole pixels by the hinted metrics)
  // are the same everywhere: grey antialiasing, slight hinting.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// A context on a scrap surface, for measuring.
struct measuring_context {
  surface_ptr scrap{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy};
  context_ptr cr{cairo_create(scrap.get()), cairo_destroy};
};

}  // namespace

namespace {

// Whether the font chosen on `cr` could not be made. NOTE: the face is the file's pattern, which
// Cairo resolves through fontconfig for every size it has not set before; with no file
// descriptor free (a picture being saved at the process's limit) that fails, and the font's
// metrics and extents all come back 0.
bool font_in_error(cairo_t* cr) {
  return cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
         cairo_scaled_font_status(cairo_get_scaled_font(cr)) != CAIRO_STATUS_SUCCESS;
}

// The characters (code points) of `line`.
std::size_t characters(const std::string& line) {
  std::size_t n = 0;
  for (const char c : line) {
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return n;
}

}  // namespace

text_metrics text_block_metrics(double font_px) {
  measuring_context m;
  choose_font(m.cr.get(), font_px);
  if (font_in_error(m.cr.get())) {
    renew_face();
    // The pinned file's own metrics, which are Cairo's when it can set the font.
    const pinned_font_metrics pinned = pinned_font_metrics_at(font_px);
    return {static_cast<double>(pinned.advance), pinned.line_height,
            static_cast<double>(pinned.ascent)};
  }
  cairo_font_extents_t font;
  cairo_font_extents(m.cr.get(), &font);
  return {font.max_x_advance, whole_pixels(font.height), font.ascent};
}

std::string text_block_font_family() {
  measuring_context m;
  choose_font(m.cr.get(), text_block_font_px);
  cairo_scaled_font_t* scaled = cairo_get_scaled_font(m.cr.get());
  std::string family;
  if (cairo_scaled_font_get_type(scaled) == CAIRO_FONT_TYPE_FT) {
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
    if (face != nullptr && face->family_name != nullptr) {
      family = face->family_name;
    }
    cairo_ft_scaled_font_unlock_face(scaled);
  }
  return family;
}

text_block_image render_text_block(const std::vector<std::string>& lines, double font_px) {
  text_block_image image;
  if (lines.empty()) {
    return image;
  }
  // Measure first, on a scrap surface, so the box fits the text exactly.
  measuring_context m;
  cairo_t* measure = m.cr.get();
  choose_font(measure, font_px);
  cairo_font_extents_t font;
  cairo_font_extents(measure, &font);
  double widest = 0.0;
  for (const std::string& line : lines) {
    cairo_text_extents_t extents;
    cairo_text_extents(measure, line.c_str(), &extents);
    widest = std::max({widest, extents.x_advance, extents.x_bearing + extents.width});
  }
  double line_height = whole_pixels(font.height);
  if (font_in_error(measure)) {
    renew_face();
    // The box keeps the size it has when the font can be set; the text is missing from it this
    // once, where the alternative is a box of no lines.
    const pinned_font_metrics pinned = pinned_font_metrics_at(font_px);
    line_height = pinned.line_height;
    widest = 0;
    for (const std::string& line : lines) {
      widest = std::max(widest, static_cast<double>(characters(line) * pinned.advance));
    }
  }
  image.width = whole_pixels(widest) + 2 * text_block_padding_px;
  image.height =
      static_cast<int>(line_height) * static_cast<int>(lines.size()) + 2 * text_block_padding_px;

  surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height),
                      cairo_surface_destroy);
  context_ptr cr(cairo_create(surface.get()), cairo_destroy);
  // The box: a rounded rectangle, dark and translucent, so a lit surface behind it shows dimmed
  // and the light text stands out against black and against the brightest highlight alike.
  const double radius = 4.0;
  const double w = image.width;
  const double h = image.height;
  cairo_new_sub_path(cr.get());
  cairo_arc(cr.get(), w - radius, radius, radius, -M_PI / 2, 0);
  cairo_arc(cr.get(), w - radius, h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr.get(), radius, h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr.get(), radius, radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr.get());
  cairo_set_source_rgba(cr.get(), text_block_box_grey, text_block_box_grey, text_block_box_grey,
                        text_block_box_alpha);
  cairo_fill(cr.get());

  choose_font(cr.get(), font_px);
  cairo_set_source_rgba(cr.get(), text_block_text_grey, text_block_text_grey, text_block_text_grey,
                        1.0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const double baseline =
        text_block_padding_px + line_height * static_cast<double>(k) + font.ascent;
    cairo_move_to(cr.get(), text_block_padding_px, std::round(baseline));
    cairo_show_text(cr.get(), lines[k].c_str());
  }
  cairo_surface_flush(surface.get());

  image.pixels.resize(static_cast<std::size_t>(image.width) *
                      static_cast<std::size_t>(image.height));
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(
        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
        data + static_cast<std::ptrdiff_t>(y) * stride,
        static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
  }
  return image;
}

}  // namespace qf
