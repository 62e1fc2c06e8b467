#pragma once
// The voice of a MIDI file that an import reads as the melody: the candidates best
// first, the first bars of the one selected played on request.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "formats/MelodyLine.h"
#include "formats/SmfReader.h"
#include "formats/VoiceChoice.h"
#include "notation/NoteEvent.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;

/// @brief The melody voice dialog. Give it the song, its candidates best first and the
/// settings the import reads with; after IDOK m_nVoice is the row chosen.
class CVoiceChoiceDlg : public QDialog {
  Q_OBJECT
 public:
  /// Sends one short message through the program's MIDI port.
  using SendFn = std::function<void(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)>;

  CVoiceChoiceDlg(const formats::SmfSong& song, std::vector<formats::VoiceCandidate> voices,
                  const formats::MelodyImportSettings& settings, SendFn send,
                  QWidget* parent = nullptr);
  ~CVoiceChoiceDlg() override;

  /// The row selected: 0, the best, before the dialog runs.
  int m_nVoice = 0;

  /// Runs the dialog modally: platform::IDOK or platform::IDCANCEL. Tests drive it
  /// through platform::SetModalShownHook.
  int DoModal();

  /// The settings that read the candidate of `row`.
  formats::MelodyImportSettings SettingsFor(int row) const;

  /// The first bars of the voice selected, as the import reads it, sounding now; the
  /// preview button stops it. Every note it started ends when it stops.
  bool Previewing() const { return m_timer.isActive(); }

  QTreeWidget* voiceList() const { return m_list; }
  QPushButton* previewButton() const { return m_preview; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }
  QGroupBox* voiceFrame() const { return m_frame; }

  /// The bars a preview plays, from the voice's first note.
  static constexpr int kPreviewBars = 4;

 protected:
  void done(int result) override;

 private:
  void OnPreview();
  void StartPreview();
  void StopPreview();
  void PlayDue();
  int SelectedRow() const;

  const formats::SmfSong& m_song;
  std::vector<formats::VoiceCandidate> m_voices;
  formats::MelodyImportSettings m_settings;
  SendFn m_send;

  QGroupBox* m_frame = nullptr;
  QTreeWidget* m_list = nullptr;
  QPushButton* m_preview = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;

  // The preview: the events it plays, the next one, when each is due.
  std::vector<NoteEvent> m_events;
  std::size_t m_next = 0;
  std::uint32_t m_firstTick = 0;
  std::uint32_t m_endTick = 0;  // where the preview ends, every note with it
  double m_msPerTick = 0;
  QElapsedTimer m_clock;
  QTimer m_timer;
  std::set<std::uint8_t> m_sounding;
};
