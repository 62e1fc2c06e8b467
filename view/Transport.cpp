// The transport: the timer library and the tick clock, the tick handler (playback,
// metronome, counter) and the four transport buttons.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "view/CKanoraView.h"
#include "view/CommandIds.h"
#include "view/PanelArtwork.h"
#include "view/PanelLayout.h"
#include "platform/Prompts.h"
#include "midi/Midi.h"

namespace {

constexpr const char* kTimerLibraryName = "KANORA.DLL";

// Probes that a file can be opened for reading; the probe never keeps it open.
bool CanOpenForReading(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  f.close();
  return true;
}

std::string LimitFolder(std::string folder) {
  if (folder.size() >= kFolderBufferSize) folder.resize(kFolderBufferSize - 1);
  return folder;
}

std::string JoinPath(const std::string& folder, const char* name) {
  return folder + "/" + name;
}

// The four transport buttons, left to right: where each lies and its state.
struct TransportButton {
  const ViewRect& rect;
  int& state;
};
std::array<TransportButton, 4> TransportButtons(CKanoraView& view) {
  return {{{g_transport.rcRecordButton, view.m_nRecordButton},
           {g_transport.rcStopButton, view.m_nStopButton},
           {g_transport.rcPlayButton, view.m_nPlayButton},
           {g_transport.rcMetronomeButton, view.m_nMetronomeButton}}};
}

}  // namespace

int CKanoraView::OnCreate() {
  const std::string folder = FindTimerLibraryFolder();
  if (folder.empty()) {
    platform::AfxMessageBox(QStringLiteral("KANORA.DLLが存在しないので、Kanoraが実行できません。"),
                            platform::MB_OK | platform::MB_ICONHAND);
    if (m_services.exitProcess) m_services.exitProcess(1);
    return -1;
  }
  // The folder found is the one the library is loaded from, the one whose help pages
  // are opened and the one stored at exit.
  g_transport.dllFolder = folder;

  if (!g_transport.timerLibrary) {
    g_transport.timerLibrary =
        platform::LoadLibraryExA(JoinPath(folder, kTimerLibraryName).c_str(), nullptr, 0);
    if (g_transport.timerLibrary)
      g_transport.timerCallback = reinterpret_cast<platform::LPTIMECALLBACK>(
          platform::GetProcAddress(g_transport.timerLibrary, "timeProc"));
    if (!g_transport.timerCallback)
      platform::AfxMessageBox(
          QStringLiteral("KANORA.DLLを読み込めませんでした。録音と再生はできません。"),
          platform::MB_OK | platform::MB_ICONHAND);
  }

  m_pEvents = static_cast<NoteEvent*>(std::calloc(kEventCapacity, sizeof(NoteEvent)));
  if (!m_pEvents)
    platform::AfxMessageBox(QStringLiteral("メモリの取得に失敗しました。"),
                            platform::MB_OK | platform::MB_ICONHAND);
  return 0;
}

std::string CKanoraView::FindTimerLibraryFolder() const {
  // The program's own folder first, then the folder stored last time, then the current
  // folder: a file of that name in whatever folder the program is started from never
  // runs before the library that belongs to it, and an installed program does not go
  // back to an old build folder it was once run from.
  const std::string candidates[] = {LimitFolder(platform::ProgramFolder()),
                                    g_transport.dllFolder,
                                    LimitFolder(QDir::currentPath().toStdString())};
  for (const std::string& folder : candidates)
    if (!folder.empty() && CanOpenForReading(JoinPath(folder, kTimerLibraryName))) return folder;
  return {};
}

void CKanoraView::StartTicks(int ticksPerSixteenth) {
  PrepareTicks(ticksPerSixteenth);
  LaunchTicks();
}

void CKanoraView::PrepareTicks(int ticksPerSixteenth) {
  if (TickTimerRunning()) StopTicks();
  g_transport.playIndex = 0;
  g_transport.tick = 0;
  g_transport.lastTickDue.reset();
  const unsigned tps = ticksPerSixteenth > 0 ? unsigned(ticksPerSixteenth) : 1u;
  const unsigned tempo = g_transport.tempo > 0 ? unsigned(g_transport.tempo) : 120u;
  g_transport.periodMs = int((15000u / tps) / tempo);
}

void CKanoraView::LaunchTicks() {
  // The greying and the repaint of the buttons would otherwise run after the start:
  // on a busy machine the repaint (with its round trip to the display server) can take
  // longer than a period, and tick 0 would wait behind it.
  OnUpdateWhenIdle();
  if (isVisible()) repaint();
  // The run keeps the lookahead it starts with: its ticks keep their spacing whatever
  // the output does meanwhile, and capture knows how late its clicks are heard.
  g_transport.lookahead = m_port->TickLookahead();
  m_services.timer->timeBeginPeriod(unsigned(g_transport.periodMs));
  // Without the library's callback there is nothing to run: the clock stays stopped.
  g_transport.timerId =
      g_transport.timerCallback
          ? m_services.timer->timeSetEvent(unsigned(g_transport.periodMs),
                                           unsigned(g_transport.periodMs),
                                           g_transport.timerCallback,
                                           reinterpret_cast<std::uintptr_t>(
                                               static_cast<QObject*>(this)),
                                           platform::TIME_PERIODIC)
          : 0;
}

void CKanoraView::StopTicks() {
  m_services.timer->timeKillEvent(g_transport.timerId);
  m_services.timer->timeEndPeriod(unsigned(g_transport.periodMs));
  g_transport.timerId = 0;
  // A tick the timer queued before it was killed belongs to the clock that stopped.
  QCoreApplication::removePostedEvents(this, platform::WindowMessageEvent::kType);
  g_transport.playIndex = 0;
  g_transport.tick = 0;
  g_transport.lastTickDue.reset();
  if (g_transport.playing) {
    g_transport.playing = 0;
    m_nPlayButton = ButtonUp;
    InvalidateButton(g_transport.rcPlayButton);
  }
  if (g_transport.recording) {
    g_transport.recording = 0;
    m_nPlayButton = ButtonUp;
    InvalidateButton(g_transport.rcPlayButton);
    RenderSongText();
    m_bModified = 1;
    // The melody of before the recording is what undo takes back.
    if (m_beforeRecording) RememberForUndo(*std::exchange(m_beforeRecording, std::nullopt));
  }
  if (g_transport.metronome) {
    if (g_transport.eventCount > 0) {
      m_nPlayButton = ButtonUp;
      InvalidateButton(g_transport.rcPlayButton);
    }
    g_transport.metronome = 0;
  }
  m_nRecordButton = ButtonUp;
  InvalidateButton(g_transport.rcRecordButton);
  m_nMetronomeButton = ButtonUp;
  InvalidateButton(g_transport.rcMetronomeButton);
  OnUpdateWhenIdle();
}

void CKanoraView::WindowProc(unsigned message, platform::WPARAM, platform::LPARAM) {
  if (message != platform::WM_ENABLE) return;
  TransportState& ts = g_transport;
  if (ts.playing) {
    const int count = m_pEvents ? ts.eventCount : 0;
    if (ts.playIndex < count) {
      // Every event of this tick, in buffer order: an imported note-off may share the
      // tick of the next note-on, and goes first.
      while (ts.playIndex < count && std::uint32_t(m_pEvents[ts.playIndex].tick) == ts.tick) {
        const NoteEvent& e = m_pEvents[ts.playIndex];
        SendShortMessage(e.status, e.note, e.velocity);
        ++ts.playIndex;
      }
    } else {
      // Every event has been played (on an earlier tick, so the loop lasts the last
      // event's tick + 2): the next tick message plays tick 0 again.
      ts.playIndex = 0;
      ts.tick = 0xFFFFFFFFu;
    }
  }
  if (ts.metronome) {
    const std::uint32_t k = ts.tick % (4u * std::uint32_t(m_nTicksPerSixteenth));
    if (k == 0) SendShortMessage(midi::kDrumNoteOn, midi::kClosedHiHat, m_nVelocity);
    else if (k == 1) SendShortMessage(midi::kDrumNoteOn, midi::kClosedHiHat, 0);
  }
  if ((ts.tick & 3u) == 0) DrawCounter();
  ts.tick += 1;
}

std::uint32_t CKanoraView::HeardTick() const {
  const TransportState& ts = g_transport;
  if (ts.lookahead <= std::chrono::nanoseconds(0) || !ts.lastTickDue || ts.periodMs <= 0)
    return ts.tick;
  // The ticks due after this moment are handled but not heard yet. Their due times
  // lie a period apart, back from the last one.
  const auto heardUpTo =
      (m_services.now ? m_services.now() : std::chrono::steady_clock::now()) - ts.lookahead;
  if (*ts.lastTickDue <= heardUpTo) return ts.tick;
  const std::chrono::nanoseconds period = std::chrono::milliseconds(ts.periodMs);
  const auto unheard = std::uint32_t((*ts.lastTickDue - heardUpTo + period - std::chrono::nanoseconds(1)) / period);
  return ts.tick - std::min(ts.tick, unheard);
}

void CKanoraView::DrawCounterOn(QPainter& dc) {
  char line[32];
  std::snprintf(line, sizeof line, "count: %5u  ", g_transport.tick / 4u);
  dc.setFont(m_font);
  DrawTextOpaque(dc, layout::kCounterAt.x, layout::kCounterAt.y, QString::fromLatin1(line),
                 QColor(0, 255, 255), Qt::black);
}

void CKanoraView::DrawCounter() {
  EnsureSurface();
  QPainter dc(&m_surface);
  DrawCounterOn(dc);
  update(QRectOf(layout::kCounterBand));
}

void CKanoraView::OnLButtonDown(unsigned, QPoint point) {
  const int x = point.x(), y = point.y();
  if (y > layout::kButtonRowTop && y < layout::kButtonRowBottom) {
    for (auto& b : TransportButtons(*this)) {
      if (x > b.rect.left && x < b.rect.right) {
        if (b.state == ButtonUp) {
          b.state = ButtonPressed;
          InvalidateButton(b.rect);
        }
        break;
      }
    }
  } else if (layout::kSongTextArea.ContainsOpen(x, y) && !g_transport.recording &&
             !g_transport.playing && !g_transport.metronome) {
    OnEditSong();
  }
}

void CKanoraView::OnLButtonUp(unsigned, QPoint point) {
  const int x = point.x(), y = point.y();
  for (auto& b : TransportButtons(*this)) {
    if (b.state == ButtonPressed && !b.rect.ContainsClosed(x, y)) {
      b.state = ButtonUp;
      InvalidateButton(b.rect);
    }
  }

  if (m_nRecordButton == ButtonPressed) {
    // The recording replaces the melody once it ends; undo goes back to this one.
    m_beforeRecording = SnapshotMelody();
    g_transport.eventCount = 0;
    g_transport.recording = 1;
    g_transport.metronome = 1;
    g_transport.recordStart.reset();
    PrepareTicks(m_nTicksPerSixteenth);
    m_nRecordButton = ButtonHeld;
    InvalidateButton(g_transport.rcRecordButton);
    LaunchTicks();
  } else if (m_nPlayButton == ButtonPressed) {
    g_transport.playing = 1;
    g_transport.metronome = 0;
    PrepareTicks(m_nTicksPerSixteenth);
    m_nPlayButton = ButtonHeld;
    m_nRecordButton = ButtonHeld;
    m_nMetronomeButton = ButtonHeld;
    InvalidateButton(g_transport.rcPlayButton);
    InvalidateButton(g_transport.rcRecordButton);
    InvalidateButton(g_transport.rcMetronomeButton);
    LaunchTicks();
  } else if (m_nStopButton == ButtonPressed) {
    // A clock whose timer could not be started still holds its flags and buttons:
    // stop must end it too, or the panel would stay locked.
    if (TickTimerRunning() || g_transport.recording || g_transport.playing ||
        g_transport.metronome)
      StopTicks();
    CloseMidiOut();
    OpenMidiOut();
    m_nStopButton = ButtonUp;
    InvalidateButton(g_transport.rcStopButton);
  } else if (m_nMetronomeButton == ButtonPressed) {
    m_nMetronomeButton = ButtonHeld;
    m_nPlayButton = ButtonHeld;
    m_nRecordButton = ButtonHeld;
    InvalidateButton(g_transport.rcMetronomeButton);
    InvalidateButton(g_transport.rcPlayButton);
    InvalidateButton(g_transport.rcRecordButton);
    g_transport.metronome = 1;
    StartTicks(1);
  }
  OnUpdateWhenIdle();
}

void CKanoraView::ClickTransportButton(const ViewRect& button) {
  // Through the mouse's own handlers, so that a key follows the rules of a click: a
  // held or pressed button takes no press, and the release acts on what is pressed.
  const QPoint middle((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  OnLButtonDown(0, middle);
  OnLButtonUp(0, middle);
}

void CKanoraView::OnTransportKey(unsigned id) {
  switch (id) {
    case ID_TRANSPORT_RECORD: ClickTransportButton(g_transport.rcRecordButton); break;
    case ID_TRANSPORT_STOP: ClickTransportButton(g_transport.rcStopButton); break;
    case ID_TRANSPORT_PLAY: ClickTransportButton(g_transport.rcPlayButton); break;
    case ID_TRANSPORT_METRONOME: ClickTransportButton(g_transport.rcMetronomeButton); break;
    default: break;
  }
}
