#include "view/CKanoraView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <cstdlib>
#include <optional>

#include "view/CommandIds.h"
#include "view/DetectableAutoRepeat.h"
#include "view/MenuCommands.h"
#include "view/PanelArtwork.h"
#include "view/PanelLayout.h"
#include "view/PanelTips.h"
#include "midi/Midi.h"

CKanoraView::CKanoraView(const ViewServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  m_port = std::make_unique<MidiPort>(*m_services.midi, g_transport);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(layout::kViewWidth, layout::kViewHeight);
  RequestDetectableAutoRepeat();
  LoadSettings();
  LoadRecentFileList();
  if (m_services.midiIn) {
    // Messages come on a thread of the MIDI library; the notes are played on the UI
    // thread, as the keys are, through a queued call. Only notes are handed over.
    m_services.midiIn->setReceiver([this](const std::uint8_t* bytes, std::size_t size) {
      if (size < 3) return;
      const std::uint8_t kind = midi::Kind(bytes[0]);
      if (kind != midi::kNoteOff && kind != midi::kNoteOn) return;
      const std::uint8_t status = bytes[0], note = bytes[1], velocity = bytes[2];
      QMetaObject::invokeMethod(
          this, [this, status, note, velocity] { OnMidiIn(status, note, velocity); },
          Qt::QueuedConnection);
    });
  }
}

CKanoraView::~CKanoraView() {
  // No message may reach a view that is gone.
  if (m_services.midiIn) m_services.midiIn->setReceiver(nullptr);
  // The window normally goes through OnDestroy first; a view dropped without it (a
  // test, a failed start) still stops the clock, and its melody gives back the buffer.
  if (TickTimerRunning() && m_services.timer) {
    m_services.timer->timeKillEvent(g_transport.timerId);
    g_transport.timerId = 0;
  }
}

// ---- keypad table --------------------------------------------------------------------

void CKanoraView::RefreshKeyLabels(int displayMode, int keyStart) {
  BuildKeypadTable(m_keys, displayMode, keyStart, m_nOctave);
  m_keysBuilt = true;
}

// The check operations run after their command has set the view's setting, so the item
// that matches the setting is `id`.
void CKanoraView::CheckKeyDisplayMenu(unsigned) {
  UpdateCommandUI(CheckMarksOf(RadioGroup::KeyDisplay));
}

void CKanoraView::CheckKeyStartMenu(unsigned) {
  UpdateCommandUI(CheckMarksOf(RadioGroup::KeyStart));
  RefreshKeyLabels(m_nKeyDisplay, m_nKeyStart);
  InvalidateRect(nullptr, true);
}

void CKanoraView::CheckOctaveMenu(unsigned) {
  UpdateCommandUI(CheckMarksOf(RadioGroup::Octave));
}

void CKanoraView::OnViewDoremi() {
  m_nKeyDisplay = 1;
  RefreshKeyLabels(1, m_nKeyStart);
  CheckKeyDisplayMenu(ID_VIEW_DOREMI);
  InvalidateRect(nullptr, true);
}

void CKanoraView::OnViewTel() {
  m_nKeyDisplay = 0;
  RefreshKeyLabels(0, m_nKeyStart);
  CheckKeyDisplayMenu(ID_VIEW_TEL);
  InvalidateRect(nullptr, true);
}

void CKanoraView::OnViewPc() {
  m_nKeyDisplay = kPcKeyLabels;
  RefreshKeyLabels(kPcKeyLabels, m_nKeyStart);
  CheckKeyDisplayMenu(ID_VIEW_PC);
  InvalidateRect(nullptr, true);
}

void CKanoraView::OnKeyStart(unsigned id) {
  const std::optional<int> degree = RadioValueOf(RadioGroup::KeyStart, id);
  if (!degree) return;
  m_nKeyStart = *degree;
  CheckKeyStartMenu(id);
}

void CKanoraView::OnOctave(unsigned id) {
  // The labels do not depend on the octave, so nothing is repainted.
  m_nOctave = RadioValueOf(RadioGroup::Octave, id).value_or(1);
  RefreshKeyLabels(m_nKeyDisplay, m_nKeyStart);
  CheckOctaveMenu(id);
}

// ---- MIDI port ----------------------------------------------------------------------

int CKanoraView::OpenMidiOut() { return m_port->OpenMidiOut(); }

platform::MMRESULT CKanoraView::SendShortMessage(std::uint8_t status, std::uint8_t data1,
                                                 std::uint8_t data2) {
  return m_port->SendShortMessage(status, data1, data2);
}

void CKanoraView::CloseMidiOut() { m_port->CloseMidiOut(); }

// ---- window surface ------------------------------------------------------------------

void CKanoraView::EnsureSurface() {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (m_surface.size() != pixels || m_surface.devicePixelRatio() != dpr) {
    m_surface = QImage(pixels, QImage::Format_RGB32);
    m_surface.setDevicePixelRatio(dpr);
    m_surface.fill(Qt::white);
    m_surfaceDirty = true;
  }
}

void CKanoraView::InvalidateRect(const ViewRect* rect, bool /*erase*/) {
  // OnDraw paints everything every time; the platform clips it to what was invalidated.
  const QRect area = rect ? QRectOf(*rect) : QRect(QPoint(0, 0), size());
  m_dirtyRegion += area;
  m_surfaceDirty = true;
  update(area);
}

void CKanoraView::UpdateWindow() {
  EnsureSurface();
  if (!m_surfaceDirty) return;
  QPainter dc(&m_surface);
  if (!m_dirtyRegion.isEmpty() && m_dirtyRegion != QRegion(rect())) dc.setClipRegion(m_dirtyRegion);
  OnDraw(dc);
  m_surfaceDirty = false;
  m_dirtyRegion = QRegion();
}

void CKanoraView::paintEvent(QPaintEvent* e) {
  const bool fresh = m_surface.isNull();
  EnsureSurface();
  if (fresh) m_dirtyRegion = QRegion(rect());
  UpdateWindow();
  QPainter screen(this);
  screen.drawImage(e->rect(), m_surface,
                   QRectF(QPointF(e->rect().topLeft()) * m_surface.devicePixelRatio(),
                          QSizeF(e->rect().size()) * m_surface.devicePixelRatio()));
}

void CKanoraView::SetFrameTitle(const QString& title) {
  if (QWidget* frame = window(); frame && frame != this) frame->setWindowTitle(title);
}

void CKanoraView::ShowPanelTip(QHelpEvent& e) {
  const PanelTip tip = PanelTipAt(e.pos().x(), e.pos().y(), m_keys, m_nKeyStart);
  if (tip.text.empty()) {
    QToolTip::hideText();
    e.ignore();  // as a widget without a tooltip does
    return;
  }
  QToolTip::showText(e.globalPos(), QString::fromStdString(tip.text), this, QRectOf(tip.area));
}

// ---- Qt events ---------------------------------------------------------------------

bool CKanoraView::event(QEvent* e) {
  if (e->type() == platform::WindowMessageEvent::kType) {
    auto* m = static_cast<platform::WindowMessageEvent*>(e);
    if (m->message() == platform::WM_ENABLE) {
      // What a tick sends belongs to that tick of this run of the clock: the built-in
      // synth plays it at the tick's due time, however late it is handled here. Ticks
      // handled after the next one was due are missed, and sound no new notes.
      const MidiPort::TickScope sending(
          *m_port, {m->time(), g_transport.timerId, std::chrono::milliseconds(g_transport.periodMs),
                    g_transport.lookahead});
      WindowProc(m->message(), m->wParam(), m->lParam());
      g_transport.lastTickDue = m->time();
    } else {
      WindowProc(m->message(), m->wParam(), m->lParam());
    }
    return true;
  }
  if (e->type() == QEvent::ToolTip) {
    ShowPanelTip(*static_cast<QHelpEvent*>(e));
    return true;
  }
  return QWidget::event(e);
}

void CKanoraView::keyPressEvent(QKeyEvent* e) {
  const KeyIdentity k = IdentifyKey(*e);
  // Alt and the Windows key make system keys, which the keypad does not read; Ctrl does
  // not (the accelerators have taken theirs before the view sees them).
  if (k.virtualKey == 0 || (e->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
    QWidget::keyPressEvent(e);
    return;
  }
  // Bit 14 of the key flags: the key was already down. With detectable auto-repeat an
  // X server repeats a held key as presses alone, which Qt does not mark; a key this
  // view already holds is a repeat all the same.
  const bool repeat = e->isAutoRepeat() || m_heldKeys.IsDown(k.key);
  if (!repeat) m_heldKeys.Press(k.key, k.virtualKey);
  OnKeyDown(k.virtualKey, 1, repeat ? 0x4000u : 0u);
  e->accept();
}

void CKanoraView::keyReleaseEvent(QKeyEvent* e) {
  // A release that Qt pairs with a press of the same key is an auto-repeat: the key is
  // still held, so its note goes on sounding.
  if (e->isAutoRepeat()) {
    e->accept();
    return;
  }
  // The release ends what the key's press played, whatever the modifiers are now; a key
  // whose press the view never took (an accelerator, a system key) ends nothing.
  if (const std::optional<unsigned> played = m_heldKeys.Release(IdentifyKey(*e).key)) {
    OnKeyUp(*played, 1, 0xC000u);
    e->accept();
    return;
  }
  QWidget::keyReleaseEvent(e);
}

void CKanoraView::focusOutEvent(QFocusEvent* e) {
  // The releases of the keys held now go to another window: end their pads here, the
  // one held by the mouse too.
  for (const auto& [key, played] : m_heldKeys.ReleaseAll()) OnKeyUp(played, 1, 0xC000u);
  QWidget::focusOutEvent(e);
}

// The buttons and the display take their clicks first; the pads lie outside them.
void CKanoraView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    OnLButtonDown(0, e->position().toPoint());
    PressPadAt(e->position().toPoint());
  }
  QWidget::mousePressEvent(e);
}

void CKanoraView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    OnLButtonUp(0, e->position().toPoint());
    ReleaseMousePad();
  }
  QWidget::mouseReleaseEvent(e);
}

// Without mouse tracking, moves arrive only while a button is held.
void CKanoraView::mouseMoveEvent(QMouseEvent* e) {
  TrackPadUnderMouse(e->position().toPoint());
  QWidget::mouseMoveEvent(e);
}
