/*
 * Turns the fuzzer's byte string into window events, one per call of next(), which reads a head
 * byte and then the fields its kind needs. Every field is taken through byte(), which moves the
 * one shared read position, so the order of the reads is the input format itself: reordering two
 * of them changes what existing inputs mean. Values are folded into range by remainders rather
 * than rejected, so no byte string is refused.
 */
#include "fuzz/events.h"

#include <GL/gl.h>

#include <iterator>

#include "app/callbacks.h"
#include "app/window_keys.h"

namespace qf::fuzz {

namespace {

constexpr std::uint8_t wide_bit = 0x10;
// Kind 12 is a character key picked from the window's key table, decoded as kind 0.
constexpr int program_key_kind = 12;
constexpr int sample_counts[] = {0, 2, 4, 8};
constexpr unsigned planted_errors[] = {GL_INVALID_ENUM, GL_INVALID_VALUE, GL_INVALID_OPERATION,
                                       GL_OUT_OF_MEMORY, GL_INVALID_FRAMEBUFFER_OPERATION};

// A byte read as a signed number, -128 ... 127 (two's complement).
int signed_byte(std::uint8_t b) {
  return b < 128 ? static_cast<int>(b) : static_cast<int>(b) - 256;
}

}  // namespace

std::uint8_t event_reader::byte() {
  // The position stops at size_, so a cut-off field reads zeros and the following next() returns
  // false.
  return at_ < size_ ? data_[at_++] : 0;
}

int event_reader::narrow() {
  // Two statements fix which byte is read first; operands of a single | could be evaluated in
  // either order. Bytes 0x34, 0x12 give 0x1234.
  const unsigned low = byte();
  const unsigned high = byte();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

int event_reader::wide() {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    // Widened to unsigned before the shift, since a byte of 128 or more shifted by 24 would not
    // fit an int.
    v |= static_cast<std::uint32_t>(byte()) << (8 * k);
  }
  return static_cast<std::int32_t>(v);  // two's complement since C++20
}

int event_reader::special_key(bool is_wide) {
  if (is_wide) {
    return wide();
  }
  const int b = byte();
  // The arrows are the keys that do the work, so most narrow codes are arrows.
  return b < 128 ? 100 + b % 4 : b - 128;
}

bool event_reader::next(event& e) {
  if (at_ >= size_) {
    return false;
  }
  const std::uint8_t head = byte();
  const bool is_wide = (head & wide_bit) != 0;
  // Clears what the previous event left, words included, as each kind sets only its own fields.
  e = event{};
  const int kind = head & 0x0f;
  if (kind == program_key_kind) {
    e.kind = event_kind::character_key;
    const auto keys = fuzzed_window_keys();
    e.key = keys[byte() % keys.size()].code;
    return true;
  }
  // Four bits give 0 to 15, and event_kind has an enumerator for each, so its order must follow
  // the format's numbering.
  e.kind = static_cast<event_kind>(kind);
  switch (e.kind) {
    case event_kind::character_key:
      e.key = byte();
      break;
    case event_kind::special_key:
      e.key = special_key(is_wide);
      break;
    case event_kind::mouse_button:
    case event_kind::drag: {
      const int b = byte();
      e.button = b % 8;
      // Byte 9 gives button 1, state 1; byte 255 gives button 7, state 31 % 16 = 15.
      e.state = b >= 128 ? (b / 8) % 16 : (b / 8) % 2;
      e.x = number(is_wide);
      e.y = number(is_wide);
      if (e.kind == event_kind::drag) {
        e.count = 1 + byte() % 64;
        e.dx = signed_byte(byte());
        e.dy = signed_byte(byte());
      }
      break;
    }
    case event_kind::motion:
    case event_kind::reshape:
      e.x = number(is_wide);
      e.y = number(is_wide);
      break;
    case event_kind::main_menu:
      if (is_wide) {
        e.key = wide();
      } else {
        static constexpr int known[] = {menu_new_shape, menu_flow, menu_quit, menu_play,
                                        menu_save_picture};
        constexpr int n = static_cast<int>(std::size(known));
        const int b = byte();
        // The remainder n, one past the table, takes a further byte as a raw value: b = 11 leaves
        // 5, and a next byte of 255 then gives -1.
        e.key = b % (n + 1) < n ? known[b % (n + 1)] : static_cast<std::int8_t>(byte());
      }
      break;
    case event_kind::spotlight_menu:
      if (is_wide) {
        e.key = wide();
      } else {
        const int b = byte();
        e.key = b % 3 < 2 ? b % 3 : static_cast<std::int8_t>(byte());
      }
      break;
    case event_kind::expose:
      break;
    case event_kind::held_key:
      e.key = special_key(is_wide);
      e.count = 1 + byte();
      break;
    case event_kind::view_menu:
      if (is_wide) {
        e.key = wide();
      } else {
        static constexpr int known[] = {menu_view_info, menu_view_help,  menu_view_curvature,
                                        menu_view_zoom, menu_view_reset, menu_view_area_keeping};
        constexpr int n = static_cast<int>(std::size(known));
        const int b = byte();
        e.key = b % (n + 1) < n ? known[b % (n + 1)] : static_cast<std::int8_t>(byte());
      }
      break;
    case event_kind::play_ticks: {
      const int b = byte();
      e.count = 1 + b % 64;
      e.stray = b >= 128;
      break;
    }
    case event_kind::program_key:
      break;  // decoded above
    case event_kind::conditions: {
      e.samples = sample_counts[byte() % std::size(sample_counts)];
      const int b = byte() % (std::size(planted_errors) + 1);
      e.error = b == 0 ? 0 : planted_errors[b - 1];
      const int f = byte();
      // One byte carries both: f = 9 gives fate 1 and a limit of 64 * 2 = 128 bytes.
      e.write_fate = f % 4;
      e.write_limit = 64L * (f / 4);
      // Undoes the sign of narrow(), so the call number runs from 0 to 65535.
      e.error_at_call = static_cast<std::uint16_t>(narrow());
      break;
    }
    case event_kind::burst:
      e.count = 2 + byte() % 7;
      break;
    case event_kind::start: {
      // At most 3, the size of event::words.
      e.word_count = byte() % 4;
      for (int k = 0; k < e.word_count; ++k) {
        const int w = byte();
        if (w < 128) {
          e.words[k] = start_words[static_cast<std::size_t>(w) % std::size(start_words)];
        } else {
          // w = 147 takes 19 % 16 = 3 bytes; w = 128 takes none and leaves the word empty.
          for (int n = (w - 128) % 16; n > 0; --n) {
            e.words[k].push_back(static_cast<char>(byte()));
          }
        }
      }
      e.multisample = byte() % 2 == 1;
      break;
    }
  }
  return true;
}

bool changes_only_the_view(const event& e) {
  switch (e.kind) {
    case event_kind::character_key: {
      // The range is checked before the cast, which would otherwise wrap a key such as 256 + 'p'
      // to 'p'.
      const window_key* key =
          e.key >= 0 && e.key < 256 ? find_window_key(static_cast<unsigned char>(e.key)) : nullptr;
      return key != nullptr && key->view_only;
    }
    case event_kind::main_menu:
      return e.key == menu_save_picture;
    case event_kind::view_menu:
      // Relies on these menu values being consecutive, with menu_view_area_keeping outside the
      // range.
      return e.key >= menu_view_info && e.key <= menu_view_reset;
    default:
      return false;
  }
}

}  // namespace qf::fuzz
