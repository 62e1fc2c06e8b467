// Playing the keypad from the PC keyboard: which key is which pad, sounding and
// silencing the pad's note, capturing presses while recording, and the pad feedback.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include "view/CKanoraView.h"
#include "files/Cp932.h"
#include "view/PanelArtwork.h"
#include "view/PanelLayout.h"

namespace {
constexpr unsigned VK_SPACE = vk::kSpace;
constexpr unsigned VK_NUMPAD0 = vk::kNumpad0;
constexpr unsigned VK_DECIMAL = vk::kDecimal;
constexpr unsigned VK_OEM_PERIOD = vk::kOemPeriod;

// Pad of a virtual key: 0..8 note pads, 9 sharp, 10 Clear, -1 none. The letter block
// 7 8 9 / U I O / J K L / M stands where the numeric keypad has 7 8 9 / 4 5 6 / 1 2 3 / 0.
int PadOfKey(unsigned vk) {
  switch (vk) {
    case '7': case 0x67: return 0;
    case '8': case 0x68: return 1;
    case '9': case 0x69: return 2;
    case 'U': case 0x64: return 3;
    case 'I': case 0x65: return 4;
    case 'O': case 0x66: return 5;
    case 'J': case 0x61: return 6;
    case 'K': case 0x62: return 7;
    case 'L': case 0x63: return 8;
    case 'M': case VK_NUMPAD0: return 10;
    case VK_SPACE: case VK_DECIMAL: case VK_OEM_PERIOD: return 9;
    default: return -1;
  }
}

// X11 and Wayland give the XKB keycode of the key's place as the native scan code;
// elsewhere (the offscreen platform, synthesized events) it may be missing.
bool PlatformGivesXkbKeycodes() {
  static const bool gives = [] {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
  }();
  return gives;
}

// Keys named by what they typed live above every keycode.
constexpr std::uint32_t kKeyNamedByQtKey = 0x10000;
}  // namespace

KeyIdentity IdentifyKey(const QKeyEvent& e) {
  if (PlatformGivesXkbKeycodes() && e.nativeScanCode() != 0)
    return {e.nativeScanCode(), VirtualKeyAtKeycode(e.nativeScanCode())};
  const unsigned virtualKey = VirtualKeyFromQt(e.key(), e.modifiers());
  return {kKeyNamedByQtKey | virtualKey, virtualKey};
}

unsigned VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return keypad ? VK_NUMPAD0 + unsigned(qtKey - Qt::Key_0) : unsigned(qtKey);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return unsigned(qtKey);  // 'A'..'Z'
  if (qtKey == Qt::Key_Space) return VK_SPACE;
  if (qtKey == Qt::Key_Period) return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
  if (qtKey == Qt::Key_Comma && keypad) return VK_DECIMAL;  // keypads with a decimal comma
  return 0;
}

void CKanoraView::OnKeyDown(unsigned nChar, unsigned /*nRepCnt*/, unsigned nFlags) {
  if (nFlags < 0x4000) DispatchPadKey(nChar, 1);
}

void CKanoraView::OnKeyUp(unsigned nChar, unsigned /*nRepCnt*/, unsigned /*nFlags*/) {
  DispatchPadKey(nChar, 0);
}

bool CKanoraView::DispatchPadKey(unsigned vk, int down) {
  const std::uint8_t v = down == 1 ? m_nVelocity : 0;
  const int pad = PadOfKey(vk);
  if (pad < 0) return false;
  if (pad <= 8) {
    const ViewPoint c = layout::NotePadCorner(pad);
    PlayPad(down, c.x, c.y, pad, v);
  } else if (pad == 10) {
    PressClearPad(down, layout::kClearPadCorner.x, layout::kClearPadCorner.y, v);
  } else {
    g_transport.sharpHeld = down ? 1 : 0;
    PlayPad(down, layout::kSharpPadCorner.x, layout::kSharpPadCorner.y, 9, 0);
  }
  return true;
}

void CKanoraView::PlayPad(int down, int x, int y, int pad, std::uint8_t v) {
  const std::uint8_t n = m_keys[pad].note;
  std::uint8_t s = g_transport.sharpHeld ? 1 : 0;
  std::uint8_t r = 1;
  if (n % 12 == 4 || n % 12 == 11) {  // E and B have no sharp of their own
    s = 0;
    r = 0;
  }
  if (v == 0) {
    // Ends the note whether or not the sharp was held when it was pressed.
    SendShortMessage(0x90, n, 0);
    SendShortMessage(0x90, std::uint8_t(n + r), 0);
  } else {
    const std::uint8_t sounded = std::uint8_t(n + s);
    SendShortMessage(0x90, sounded, v);
    if (g_transport.recording) {
      if (g_transport.recordStart == 0) g_transport.recordStart = g_transport.tick;
      const std::uint32_t t = (g_transport.tick - g_transport.recordStart) & ~1u;
      AppendEvent(0x90, sounded, m_nVelocity, t);
      AppendEvent(0x90, sounded, 0, t + 1);
    }
  }
  DrawPad(down, x, y, kPadDown, kPadUp, m_keys[pad].label);
}

void CKanoraView::PressClearPad(int down, int x, int y, std::uint8_t v) {
  if (v != 0) {
    CloseMidiOut();
    OpenMidiOut();
  }
  DrawPad(down, x, y, kClearDown, kClearUp, "Clear");
}

void CKanoraView::AppendEvent(std::uint8_t status, std::uint8_t note, std::uint8_t velocity,
                              std::uint32_t tick) {
  ::AppendEvent(events(), status, note, velocity, tick);
}

void CKanoraView::DrawPad(int down, int x, int y, PanelImage downImage, PanelImage upImage,
                          const char* labelCp932) {
  EnsureSurface();
  const QImage& picture = m_bitmaps[down == 1 ? downImage : upImage];
  QPainter dc(&m_surface);
  if (!picture.isNull()) dc.drawImage(QPoint(x, y), picture);
  dc.setFont(m_font);
  // A pressed pad shows its label sunk in, a released one raised.
  EmbossPadLabel(dc, ViewPoint{x, y}, QString::fromStdString(cp932::ToUtf8(labelCp932)),
                 down == 1);
  const QSize size = picture.isNull() ? QSize(layout::kPadSize, layout::kPadSize)
                                      : picture.deviceIndependentSize().toSize();
  update(QRect(QPoint(x, y), size));
}
