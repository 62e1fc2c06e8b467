// 設定 › 音源＆楽器: choose the output device and the instrument, then reopen the port
// on that device and send the program change; and the MIDI input.
#include "view/CKanoraView.h"
#include "platform/devices/MidiDeviceList.h"
#include "platform/Prompts.h"
#include "sound/SoundSourceDlg.h"
#include "midi/Midi.h"

void CKanoraView::OnSoundSetup() {
  // Owned by the main window, as a dialog made without an owner is.
  CSoundSourceDlg dlg(m_port->api(), window());
  dlg.m_nInstrument = g_transport.instrument;
  // A stored id may be anything a settings file held, INT_MAX included. A device chosen
  // before that is not listed now has no entry: the list shows no choice, rather than
  // the device that took its place.
  dlg.m_nDevice =
      m_port->LocateDevice() ? platform::DeviceListEntry(g_transport.midiDeviceId) : -1;
  const SoundOutput output = m_port->DescribeSoundOutput();
  dlg.m_strSoundOutput = SoundOutputLine(output);
  dlg.m_strSoundOutputDetails = output.reason;
  if (platform::MidiInApi* input = m_services.midiIn) {
    // A JACK server started since the program did gets the program's port now.
    input->openOwnPort();
    dlg.m_midiInputNames = input->sources();
    dlg.m_strMidiInput = input->source();
    dlg.m_strMidiInputPort = input->ownPortName();
  }
  if (dlg.DoModal() != platform::IDOK) return;

  // The port reopens on the device chosen, known by the name it had in the list: a port
  // another program adds meanwhile must not put a different one at its index. A list
  // left without a selection keeps the stored choice, as long as that still names
  // something that exists: the device id must stay the mapper or a present device, the
  // instrument a General MIDI program.
  if (dlg.m_nDevice == 0) {
    m_port->ChooseDevice(platform::MIDI_MAPPER, {});
  } else if (dlg.m_nDevice > 0) {
    m_port->ChooseDevice(dlg.m_nDevice - 1, dlg.DeviceNameOfEntry(dlg.m_nDevice));
  } else if (!m_port->LocateDevice() || g_transport.midiDeviceId < platform::MIDI_MAPPER ||
             g_transport.midiDeviceId >= int(m_port->api().midiOutGetNumDevs())) {
    m_port->ChooseDevice(platform::MIDI_MAPPER, {});
  }

  if (dlg.m_nInstrument >= 0 && dlg.m_nInstrument < int(kInstrumentNames.size()))
    g_transport.instrument = dlg.m_nInstrument;
  else if (g_transport.instrument < 0 || g_transport.instrument > 127)
    g_transport.instrument = 0;

  CloseMidiOut();
  OpenMidiOut();
  SendShortMessage(midi::kProgramChange, static_cast<std::uint8_t>(g_transport.instrument), 0);
  // After the port: a note from the new input sounds on the output chosen with it.
  ChooseMidiInput(dlg.m_strMidiInput);
}
