// Playing the keypad from the PC keyboard: which key is which pad, sounding and
// silencing the pad's note, capturing presses while recording, and the pad feedback.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include "view/CKanoraView.h"
#include "files/Cp932.h"
#include "view/PanelArtwork.h"
#include "view/PanelLayout.h"
#include "midi/Midi.h"

namespace {
constexpr unsigned VK_SPACE = vk::kSpace;
constexpr unsigned VK_NUMPAD0 = vk::kNumpad0;
constexpr unsigned VK_DECIMAL = vk::kDecimal;
constexpr unsigned VK_OEM_PERIOD = vk::kOemPeriod;

// X11 and Wayland give the XKB keycode of the key's place as the native scan code;
// elsewhere (the offscreen platform, synthesized events) it may be missing.
bool PlatformGivesXkbKeycodes() {
  static const bool gives = [] {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
  }();
  return gives;
}

// Keys named by what they typed live above every keycode, and the left button holding
// a pad above those.
constexpr std::uint32_t kKeyNamedByQtKey = 0x10000;
constexpr std::uint32_t kLeftButtonOnPad = 0x20000;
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
  if (pad < layout::kNotePadCount) {
    const ViewPoint c = layout::NotePadCorner(pad);
    PlayPad(down, c.x, c.y, pad, v);
  } else if (pad == layout::kClearPad) {
    PressClearPad(down, layout::kClearPadCorner.x, layout::kClearPadCorner.y, v);
  } else {
    g_transport.sharpHeld = down ? 1 : 0;
    PlayPad(down, layout::kSharpPadCorner.x, layout::kSharpPadCorner.y, layout::kSharpPad, 0);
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
    SendShortMessage(midi::kNoteOn, n, 0);
    SendShortMessage(midi::kNoteOn, std::uint8_t(n + r), 0);
  } else {
    const std::uint8_t sounded = std::uint8_t(n + s);
    SendShortMessage(midi::kNoteOn, sounded, v);
    CaptureNote(sounded);
  }
  DrawPad(down, x, y, kPadDown, kPadUp, m_keys[pad].label);
}

void CKanoraView::CaptureNote(std::uint8_t note) {
  if (!g_transport.recording) return;
  // The tick whose click the player hears, not the one the clock has reached: tick
  // sound plays a lookahead after its tick is handled.
  const std::uint32_t heard = HeardTick();
  if (!g_transport.recordStart) g_transport.recordStart = heard;
  const std::uint32_t t = (heard - *g_transport.recordStart) & ~1u;
  AppendEvent(midi::kNoteOn, note, m_nVelocity, t);
  AppendEvent(midi::kNoteOn, note, 0, t + 1);
}

void CKanoraView::PressClearPad(int down, int x, int y, std::uint8_t v) {
  if (v != 0) {
    CloseMidiOut();
    OpenMidiOut();
  }
  DrawPad(down, x, y, kClearDown, kClearUp, ClearPadLabel(m_nKeyDisplay));
}

void CKanoraView::AppendEvent(std::uint8_t status, std::uint8_t note, std::uint8_t velocity,
                              std::uint32_t tick) {
  ::AppendEvent(events(), status, note, velocity, tick);
}

void CKanoraView::PressPadAt(QPoint point) {
  const int pad = layout::PadAt(point.x(), point.y());
  if (pad < 0) return;
  // A release the view never saw (it went to a message box) must not keep a pad.
  ReleaseMousePad();
  const unsigned key = KeysOfPad(pad).mainKey;
  m_heldKeys.Press(kLeftButtonOnPad, key);
  DispatchPadKey(key, 1);
}

void CKanoraView::TrackPadUnderMouse(QPoint point) {
  const std::optional<unsigned> key = m_heldKeys.PlayedBy(kLeftButtonOnPad);
  if (key && layout::PadAt(point.x(), point.y()) != PadOfKey(*key)) ReleaseMousePad();
}

void CKanoraView::ReleaseMousePad() {
  if (const std::optional<unsigned> key = m_heldKeys.Release(kLeftButtonOnPad))
    DispatchPadKey(*key, 0);
}

void CKanoraView::DrawPad(int down, int x, int y, PanelImage downImage, PanelImage upImage,
                          const char* labelCp932) {
  EnsureSurface();
  const QImage& picture = m_bitmaps[down == 1 ? downImage : upImage];
  QPainter dc(&m_surface);
  if (!picture.isNull()) dc.drawImage(QPoint(x, y), picture);
  dc.setFont(m_font);
  // A pressed pad shows its label sunk in, a released one raised.
  DrawPadLabel(dc, ViewPoint{x, y}, QString::fromStdString(cp932::ToUtf8(labelCp932)),
               down == 1);
  const QSize size = picture.isNull() ? QSize(layout::kPadSize, layout::kPadSize)
                                      : picture.deviceIndependentSize().toSize();
  update(QRect(QPoint(x, y), size));
}
