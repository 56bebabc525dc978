/*
 * Turns the measures of one 3-sphere, or of several pieces, into text in two forms: key and value
 * chunks to go with a PNG, and lines to read on the screen. Both functions walk the pieces in the
 * order given and ask each for its measures afresh, so nothing is kept between calls. Figures that
 * belong to the whole picture come from the first piece alone.
 */
#include "render/three_sphere_facts.h"

#include <string>

#include "util/number_text.h"

namespace qf {

std::vector<output::png_text> three_sphere_picture_texts(
    std::span<const three_sphere* const> pieces, bool volume_keeping) {
  // front() on an empty span is undefined, so the caller must pass at least one piece.
  const three_sphere& first = *pieces.front();
  std::vector<output::png_text> texts = {
      {"dimension", "3"},
      {"t", full_number(first.t_real())},
      {"flow", volume_keeping ? "volume-keeping" : "plain"},
      {"grid", std::to_string(first.points())},
      {"dt", full_number(first.next_step())},
      {"pieces", std::to_string(pieces.size())},
  };
  std::string neck;
  std::string neck_at;
  std::string rm_max;
  std::string volume;
  std::string t_end;
  std::string bulbs;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const three_sphere_measures m = pieces[i]->measure();
    // The separator goes before every entry but the first. With three pieces and a neck only in
    // the second, neck reads "none,N,none", so the same position in each list means the same
    // piece.
    const std::string comma = i > 0 ? "," : "";
    neck += comma + (m.neck ? full_number(*m.neck) : "none");
    neck_at += comma + (m.neck ? full_number(m.neck_at) : "none");
    rm_max += comma + full_number(m.rm_max);
    volume += comma + full_number(m.volume);
    t_end += comma + full_number(m.t_end_estimate);
    bulbs += comma + full_number(m.bulb_north) + "/" + full_number(m.bulb_south);
  }
  // The pairs point at the finished strings, so this must follow the loop; their order here is the
  // order of the chunks.
  for (auto& [key, value] : {std::pair{"neck", &neck}, std::pair{"neck_at", &neck_at},
                             std::pair{"rm_max", &rm_max}, std::pair{"volume", &volume},
                             std::pair{"t_end_estimate", &t_end}, std::pair{"bulbs", &bulbs}}) {
    texts.push_back({key, *value});
  }
  return texts;
}

std::vector<std::string> three_sphere_overlay_lines(std::span<const three_sphere* const> pieces,
                                                    bool volume_keeping, const std::string& start) {
  std::vector<std::string> lines{std::string("the Ricci flow of a 3-sphere") +
                                 (volume_keeping ? ", volume kept" : "")};
  if (!start.empty()) {
    lines.push_back(start);
  }
  const three_sphere& first = *pieces.front();
  const three_sphere_measures m = first.measure();
  // The time left is the estimate less the clock: 1.0 at clock 0.25 shows 0.75, whereas the chunk
  // t_end_estimate holds 1.0.
  lines.push_back("t = " + screen_number(first.t_real()) + ", the end in " +
                  screen_number(m.t_end_estimate - first.t_real()));
  if (pieces.size() == 1) {
    lines.push_back(m.neck ? "neck " + screen_number(*m.neck) + " at " + screen_number(m.neck_at) +
                                 " of the length"
                           : "no neck: it rounds");
    lines.push_back("bulbs " + screen_number(m.bulb_north) + " north, " +
                    screen_number(m.bulb_south) + " south");
    lines.push_back("|Rm| up to " + screen_number(m.rm_max) + ", volume " +
                    screen_number(m.volume));
    return lines;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const three_sphere_measures p = pieces[i]->measure();
    const std::string name = i == 0 ? "north" : i == 1 ? "south" : "piece " + std::to_string(i + 1);
    // Each piece's time left is taken against its own clock, not the first's.
    lines.push_back(name + ": volume " + screen_number(p.volume) + ", end in " +
                    screen_number(p.t_end_estimate - pieces[i]->t_real()));
    // A piece without a neck gets no line here, so the number of lines varies.
    if (p.neck) {
      lines.push_back(name + ": neck " + screen_number(*p.neck) + " at " +
                      screen_number(p.neck_at));
    }
  }
  return lines;
}

}  // namespace qf
