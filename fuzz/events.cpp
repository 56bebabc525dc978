#include "fuzz/events.h"

namespace qf::fuzz {

namespace {

constexpr std::uint8_t wide_bit = 0x10;
constexpr int kinds = 10;

}  // namespace

std::uint8_t event_reader::byte() {
  return at_ < size_ ? data_[at_++] : 0;
}

int event_reader::narrow() {
  const unsigned low = byte();
  const unsigned high = byte();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

int event_reader::wide() {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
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
  e = event{};
  e.kind = static_cast<event_kind>((head & 0x0f) % kinds);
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
      e.state = b >= 128 ? (b / 8) % 16 : (b / 8) % 2;
      e.x = number(is_wide);
      e.y = number(is_wide);
      if (e.kind == event_kind::drag) {
        e.count = 1 + byte() % 64;
        e.dx = static_cast<std::int8_t>(byte());
        e.dy = static_cast<std::int8_t>(byte());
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
        static constexpr int known[3] = {21, 7, 999};
        const int b = byte();
        e.key = b % 4 < 3 ? known[b % 4] : static_cast<std::int8_t>(byte());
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
  }
  return true;
}

}  // namespace qf::fuzz
