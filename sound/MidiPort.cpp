#include "MidiPort.h"

#include <QString>

#include "Prompts.h"

using namespace platform;

int MidiPort::OpenMidiOut() {
  if (m_api.midiOutGetNumDevs() == 0) {
    AfxMessageBox(QStringLiteral("MIDI出力デバイスがありません。"), MB_OK | MB_ICONHAND);
    return -1;
  }
  const MMRESULT result = m_api.midiOutOpen(&m_state.midiOut, m_state.midiDeviceId);
  if (result != MMSYSERR_NOERROR) {
    std::string text = m_api.midiOutGetErrorText(result);
    if (text.size() > 255) text.resize(255);
    AfxMessageBox(QString::fromUtf8(text.data(), qsizetype(text.size())), MB_OK | MB_ICONHAND);
    return -1;
  }
  m_state.midiOpen = 1;
  return 0;
}

namespace {
// A send failure's message box runs its own event loop, in which tick messages go on
// sending; without this guard a running metronome or playback on a port that is not
// open would stack boxes without end. While one box is up, further failures of the
// same kind are not shown again.
bool g_sendErrorShowing = false;
}  // namespace

MMRESULT MidiPort::SendShortMessage(std::uint8_t status, std::uint8_t data1,
                                    std::uint8_t data2) {
  const MMRESULT result =
      m_api.midiOutShortMsg(m_state.midiOut, PackShortMessage(status, data1, data2));
  if (g_sendErrorShowing) return result;
  struct Showing {
    Showing() { g_sendErrorShowing = true; }
    ~Showing() { g_sendErrorShowing = false; }
  } showing;
  if (result == MMSYSERR_INVALHANDLE)
    AfxMessageBox(QStringLiteral("指定されたデバイスハンドルが無効です。"), MB_OK | MB_ICONHAND);
  else if (result == MIDIERR_NOTREADY)
    AfxMessageBox(QStringLiteral("ハードウェアは、ほかのデータ処理を行っています。"),
                  MB_OK | MB_ICONHAND);
  return result;
}

void MidiPort::CloseMidiOut() {
  if (m_state.midiOpen == 0) return;
  if (m_api.midiOutReset(m_state.midiOut) == MMSYSERR_INVALHANDLE)
    MessageBoxA(QStringLiteral("midiOutReset:(MIDIOutDirectClose())指定されたデバイスハンドルが無効."),
                QStringLiteral("Error"), MB_OK);
  const MMRESULT closed = m_api.midiOutClose(m_state.midiOut);
  if (closed == MMSYSERR_INVALHANDLE)
    MessageBoxA(QStringLiteral("midiOutClose:指定されたデバイスハンドルが無効."),
                QStringLiteral("Error"), MB_OK);
  else if (closed == MIDIERR_STILLPLAYING)
    MessageBoxA(QStringLiteral("midiOutClose:バッファがまだキューに残っている."),
                QStringLiteral("Error"), MB_OK);
  m_state.midiOpen = 0;
}
