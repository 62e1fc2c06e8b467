#include "CKanoraView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstdlib>

#include "CommandIds.h"
#include "DetectableAutoRepeat.h"
#include "MenuCommands.h"

CKanoraView::CKanoraView(const ViewServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  m_port = std::make_unique<MidiPort>(*m_services.midi, g_transport);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(232, 432);
  RequestDetectableAutoRepeat();
  LoadSettings();
}

CKanoraView::~CKanoraView() {
  // The window normally goes through OnDestroy first; a view dropped without it (a
  // test, a failed start) still gives back the buffer and stops the clock.
  if (TickTimerRunning() && m_services.timer) {
    m_services.timer->timeKillEvent(g_transport.timerId);
    g_transport.timerId = 0;
  }
  std::free(m_pEvents);
  m_pEvents = nullptr;
}

// ---- commands ------------------------------------------------------------------------

void CKanoraView::OnCommand(unsigned id) {
  switch (id) {
    case ID_VIEW_DOREMI: OnViewDoremi(); break;
    case ID_VIEW_TEL: OnViewTel(); break;
    case ID_KEY_DO: case ID_KEY_RE: case ID_KEY_MI: case ID_KEY_FA:
    case ID_KEY_SO: case ID_KEY_RA: case ID_KEY_SI: OnKeyStart(id); break;
    case ID_OCTAVE_MINUS1: case ID_OCTAVE_0: case ID_OCTAVE_PLUS1: OnOctave(id); break;
    case ID_TYPE_DOREMI: OnTypeDoremi(); break;
    case ID_TYPE_P206: OnTypeP206(); break;
    case ID_TYPE_P207: OnTypeP207(); break;
    case ID_TYPE_T: OnTypeT(); break;
    case ID_TEMPO_60: case ID_TEMPO_75: case ID_TEMPO_100: case ID_TEMPO_120:
    case ID_TEMPO_125: case ID_TEMPO_150: case ID_TEMPO_200: OnTempo(id); break;
    case ID_VOLUME_80: case ID_VOLUME_100: case ID_VOLUME_127: OnVolume(id); break;
    case ID_SOUND_SETUP: OnSoundSetup(); break;
    case ID_FILE_NEW: OnFileNew(); break;
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_FILE_SAVE: OnFileSave(); break;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); break;
    case ID_EDIT_SONG: OnEditSong(); break;
    case ID_HELP_CONTENTS: OnHelpContents(); break;
    case ID_HELP_HOMEPAGE: OnHelpHomePage(); break;
    default: break;
  }
}

// ---- keypad table --------------------------------------------------------------------

void CKanoraView::RefreshKeyLabels(int displayMode, int keyStart) {
  BuildKeypadTable(m_keys, displayMode, keyStart, m_nOctave);
  m_keysBuilt = true;
}

void CKanoraView::CheckKeyDisplayMenu(unsigned id) {
  if (m_commands) {
    m_commands->CheckMenuItem(ID_VIEW_DOREMI, false);
    m_commands->CheckMenuItem(ID_VIEW_TEL, false);
    m_commands->CheckMenuItem(id, true);
  }
}

void CKanoraView::CheckKeyStartMenu(unsigned id) {
  if (m_commands) {
    for (unsigned k = ID_KEY_DO; k <= ID_KEY_SI; ++k) m_commands->CheckMenuItem(k, false);
    m_commands->CheckMenuItem(id, true);
  }
  RefreshKeyLabels(m_nKeyDisplay, m_nKeyStart);
  InvalidateRect(nullptr, true);
}

void CKanoraView::CheckOctaveMenu(unsigned id) {
  if (m_commands) {
    m_commands->CheckMenuItem(ID_OCTAVE_MINUS1, false);
    m_commands->CheckMenuItem(ID_OCTAVE_0, false);
    m_commands->CheckMenuItem(ID_OCTAVE_PLUS1, false);
    m_commands->CheckMenuItem(id, true);
  }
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

void CKanoraView::OnKeyStart(unsigned id) {
  m_nKeyStart = int(id - ID_KEY_DO);
  CheckKeyStartMenu(id);
}

void CKanoraView::OnOctave(unsigned id) {
  // The labels do not depend on the octave, so nothing is repainted.
  m_nOctave = id == ID_OCTAVE_MINUS1 ? 0 : id == ID_OCTAVE_PLUS1 ? 2 : 1;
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
  const QRect area = rect ? QRect(rect->left, rect->top, rect->width(), rect->height())
                          : QRect(QPoint(0, 0), size());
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

// ---- Qt events ---------------------------------------------------------------------

bool CKanoraView::event(QEvent* e) {
  if (e->type() == platform::WindowMessageEvent::kType) {
    auto* m = static_cast<platform::WindowMessageEvent*>(e);
    WindowProc(m->message(), m->wParam(), m->lParam());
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
  // The releases of the keys held now go to another window: end their pads here.
  for (const auto& [key, played] : m_heldKeys.ReleaseAll()) OnKeyUp(played, 1, 0xC000u);
  QWidget::focusOutEvent(e);
}

void CKanoraView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDown(0, e->position().toPoint());
  QWidget::mousePressEvent(e);
}

void CKanoraView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonUp(0, e->position().toPoint());
  QWidget::mouseReleaseEvent(e);
}
