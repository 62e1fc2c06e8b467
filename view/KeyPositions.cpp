#include "view/KeyPositions.h"

namespace {
// evdev key codes (linux/input-event-codes.h) of the keys the keypad reads.
constexpr std::uint32_t kEvdevToXkb = 8;
struct Place {
  std::uint32_t evdev;
  unsigned virtualKey;
};
constexpr Place kPlaces[] = {
    {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'},
    {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'}, {11, '0'},
    {22, 'U'}, {23, 'I'}, {24, 'O'},
    {36, 'J'}, {37, 'K'}, {38, 'L'},
    {50, 'M'}, {52, vk::kOemPeriod}, {57, vk::kSpace},
    // The numeric keypad, with Num Lock on or off.
    {71, vk::kNumpad0 + 7}, {72, vk::kNumpad0 + 8}, {73, vk::kNumpad0 + 9},
    {75, vk::kNumpad0 + 4}, {76, vk::kNumpad0 + 5}, {77, vk::kNumpad0 + 6},
    {79, vk::kNumpad0 + 1}, {80, vk::kNumpad0 + 2}, {81, vk::kNumpad0 + 3},
    {82, vk::kNumpad0}, {83, vk::kDecimal},
};
}  // namespace

unsigned VirtualKeyAtKeycode(std::uint32_t xkbKeycode) {
  for (const Place& p : kPlaces)
    if (p.evdev + kEvdevToXkb == xkbKeycode) return p.virtualKey;
  return 0;
}
