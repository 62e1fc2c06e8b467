#pragma once
// Which key of the PC keyboard is which, by its place on the keyboard rather than by
// the character it types: the shift level and the layout then never change the key.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

/// Virtual-key codes the keypad reads.
namespace vk {
constexpr unsigned kSpace = 0x20;
constexpr unsigned kNumpad0 = 0x60;
constexpr unsigned kDecimal = 0x6E;
constexpr unsigned kOemPeriod = 0xBE;
}  // namespace vk

/// @brief Virtual-key code of the key at an XKB keycode (the evdev code + 8, as X11 and
/// Wayland give it), named after what that place carries on a US keyboard; 0 for a key
/// the keypad does not use. The digit row gives '0'..'9' whatever the layout prints.
unsigned VirtualKeyAtKeycode(std::uint32_t xkbKeycode);

/// @brief The keys that are down, each with the virtual key its press played, so that
/// its release ends exactly that whatever the modifiers are by then. A key is named by
/// its place on the keyboard, or by what it typed where the platform does not tell
/// the place.
class HeldKeys {
 public:
  /// Notes a press; false when the key is already down (a repeat of a held key).
  bool Press(std::uint32_t key, unsigned virtualKey) {
    return m_down.emplace(key, virtualKey).second;
  }
  bool IsDown(std::uint32_t key) const { return m_down.count(key) != 0; }
  /// The virtual key a held key's press played; empty when the key is not down.
  std::optional<unsigned> PlayedBy(std::uint32_t key) const {
    auto it = m_down.find(key);
    if (it == m_down.end()) return std::nullopt;
    return it->second;
  }
  /// The virtual key the key's press played, if its press was taken.
  std::optional<unsigned> Release(std::uint32_t key) {
    auto it = m_down.find(key);
    if (it == m_down.end()) return std::nullopt;
    const unsigned virtualKey = it->second;
    m_down.erase(it);
    return virtualKey;
  }
  /// Forgets every key and gives back what they played.
  std::map<std::uint32_t, unsigned> ReleaseAll() { return std::exchange(m_down, {}); }

 private:
  std::map<std::uint32_t, unsigned> m_down;
};
