// Import of a MIDI file: which of its voices becomes the melody. The best candidate is
// preselected; a file with one candidate is read without asking.
#include "formats/MelodyLine.h"
#include "formats/SmfReader.h"
#include "formats/VoiceChoice.h"
#include "platform/Prompts.h"
#include "view/CKanoraView.h"
#include "view/VoiceChoiceDlg.h"

bool CKanoraView::ChooseImportVoice(const formats::SmfSong& song,
                                    formats::MelodyImportSettings& settings) {
  std::vector<formats::VoiceCandidate> voices = formats::RankVoices(song);
  if (voices.size() < 2) return true;
  // Owned by the main window; the preview sounds through the program's port.
  CVoiceChoiceDlg dlg(song, std::move(voices), settings,
                      [this](std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
                        SendShortMessage(status, data1, data2);
                      },
                      window());
  if (dlg.DoModal() != platform::IDOK) return false;
  settings = dlg.SettingsFor(dlg.m_nVoice);
  return true;
}
