/*
 * A dialog that lists a MIDI file's melody candidates, one row per VoiceCandidate, and can play
 * the first bars of the selected one. Rows follow the order of m_voices, so a row index is also an
 * index into m_voices for SettingsFor and m_nVoice. DoModal selects row m_nVoice and runs the
 * dialog; done stops any preview and records the accepted row. A preview imports the voice, trims
 * it to kPreviewBars, and then a single-shot timer repeatedly calls PlayDue to send due events
 * through m_send until StopPreview silences what still sounds.
 */
#include "view/VoiceChoiceDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <string>

#include "files/Cp932.h"
#include "notation/EventBuffer.h"
#include "platform/DialogUnits.h"
#include "platform/ModalDialog.h"
#include "platform/Prompts.h"
#include "sound/SoundSourceDlg.h"
#include "midi/Midi.h"

namespace {

// kColumns is the column count; it sizes the widths array and the tree's columns.
enum Column { kTrack, kChannel, kName, kProgram, kNotes, kRange, kTogether, kColumns };

// A name of the file as the user reads it: UTF-8 as it is, anything else as CP932.
QString NameText(const std::string& raw) {
  const std::string utf8 = formats::NameIsUtf8(raw) ? raw : cp932::ToUtf8(raw);
  // simplified() trims the name and collapses any run of whitespace, line breaks included, to one
  // space, so the name stays on one line.
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).simplified();
}

QString NoteText(int note) {
  static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F",
                                       "F#", "G", "G#", "A", "A#", "B"};
  // Octave is note / 12 - 1, so note 60 reads "C4" and note 0 reads "C-1".
  return QStringLiteral("%1%2").arg(QLatin1String(kNames[note % 12])).arg(note / 12 - 1);
}

}  // namespace

CVoiceChoiceDlg::CVoiceChoiceDlg(const formats::SmfSong& song,
                                 std::vector<formats::VoiceCandidate> voices,
                                 const formats::MelodyImportSettings& settings, SendFn send,
                                 QWidget* parent)
    : QDialog(parent),
      m_song(song),
      m_voices(std::move(voices)),
      m_settings(settings),
      m_send(std::move(send)) {
  setWindowTitle(QStringLiteral("MIDIインポート"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(platform::DialogFont());
  const platform::DialogUnits du;
  setFixedSize(du.size(280, 146));

  m_frame = new QGroupBox(QStringLiteral("メロディにするパート"), this);
  m_frame->setGeometry(du.rect(7, 7, 266, 110));
  m_frame->setFocusPolicy(Qt::NoFocus);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("IDC_VOICE"));
  m_list->setGeometry(du.rect(13, 19, 254, 92));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setSortingEnabled(false);
  m_list->setColumnCount(kColumns);
  m_list->setHeaderLabels({QStringLiteral("ﾄﾗｯｸ"), QStringLiteral("ch"), QStringLiteral("名前"),
                           QStringLiteral("楽器"), QStringLiteral("音数"), QStringLiteral("音域"),
                           QStringLiteral("和音")});
  const int widths[kColumns] = {22, 14, 72, 56, 22, 34, 24};
  for (int c = 0; c < kColumns; ++c) m_list->setColumnWidth(c, du.x(widths[c]));

  // Rows are appended in the order of m_voices, which keeps row index equal to vector index.
  for (const formats::VoiceCandidate& v : m_voices) {
    auto* item = new QTreeWidgetItem(m_list);
    if (v.allVoices) {
      item->setText(kTrack, QStringLiteral("-"));
      item->setText(kChannel, QStringLiteral("-"));
      item->setText(kName, QStringLiteral("全パートの最高音"));
    } else {
      item->setText(kTrack, QString::number(v.track));
      item->setText(kChannel, QString::number(v.channel));
      item->setText(kName, NameText(v.name));
    }
    // A program outside the instrument table, such as a negative one, leaves the cell blank.
    item->setText(kProgram, v.program >= 0 && v.program < int(kInstrumentNames.size())
                                ? QString::fromLatin1(kInstrumentNames[std::size_t(v.program)])
                                : QString());
    item->setText(kNotes, QString::number(v.notes));
    item->setText(kRange, QStringLiteral("%1-%2").arg(NoteText(v.lowest), NoteText(v.highest)));
    item->setText(kTogether, QStringLiteral("%1%").arg(v.overlapPercent));
    for (int c : {kTrack, kChannel, kNotes, kTogether})
      item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(kName, item->text(kName));
  }

  m_preview = new QPushButton(QStringLiteral("試聴"), this);
  m_preview->setGeometry(du.rect(7, 124, 50, 14));
  m_preview->setAutoDefault(false);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setGeometry(du.rect(167, 124, 50, 14));
  // OK alone is the default button, and the others have autoDefault off, so Enter accepts even
  // while focus is on the preview button.
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  m_cancel->setGeometry(du.rect(223, 124, 50, 14));
  m_cancel->setAutoDefault(false);

  setTabOrder(m_list, m_preview);
  setTabOrder(m_preview, m_ok);
  setTabOrder(m_ok, m_cancel);

  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_preview, &QPushButton::clicked, this, &CVoiceChoiceDlg::OnPreview);
  // Double-clicking a row, or pressing Enter on it, accepts just as OK does.
  connect(m_list, &QTreeWidget::itemActivated, this, &QDialog::accept);
  // Another voice chosen while one plays: hear that one instead.
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this] {
    // If the new row yields no notes, StartPreview returns early and the preview stays stopped.
    if (!Previewing()) return;
    StopPreview();
    StartPreview();
  });

  // PlayDue restarts this timer with the gap to the next event, so the timer is active exactly
  // while a preview runs; Previewing relies on that.
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &CVoiceChoiceDlg::PlayDue);
}

// Sends note-offs for any preview notes still sounding when the dialog goes away.
CVoiceChoiceDlg::~CVoiceChoiceDlg() { StopPreview(); }

int CVoiceChoiceDlg::DoModal() {
  // An out-of-range m_nVoice leaves no row current.
  if (m_nVoice >= 0 && m_nVoice < m_list->topLevelItemCount()) {
    m_list->setCurrentItem(m_list->topLevelItem(m_nVoice));
    m_list->scrollToItem(m_list->currentItem());
  }
  m_list->setFocus();
  // A wait cursor of the command that runs the dialog gives way while it is up.
  const bool waiting = QApplication::overrideCursor() != nullptr;
  // Override cursors stack: pushing an arrow here and popping it afterwards brings back the
  // caller's wait cursor.
  if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
  const bool ok = platform::RunModal(*this);
  if (waiting) QApplication::restoreOverrideCursor();
  return ok ? platform::IDOK : platform::IDCANCEL;
}

formats::MelodyImportSettings CVoiceChoiceDlg::SettingsFor(int row) const {
  formats::MelodyImportSettings s = m_settings;
  // An out-of-range row returns the base settings unchanged.
  if (row < 0 || std::size_t(row) >= m_voices.size()) return s;
  const formats::VoiceCandidate& v = m_voices[std::size_t(row)];
  s.allVoices = v.allVoices;
  s.track = v.track;
  s.channel = v.channel;
  return s;
}

void CVoiceChoiceDlg::done(int result) {
  StopPreview();
  // m_nVoice changes only when the dialog is accepted with a row selected; otherwise it keeps its
  // earlier value.
  if (result == QDialog::Accepted && SelectedRow() >= 0) m_nVoice = SelectedRow();
  QDialog::done(result);
}

int CVoiceChoiceDlg::SelectedRow() const {
  QTreeWidgetItem* item = m_list->currentItem();
  // A current item that is not selected counts as no selection.
  return item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
}

void CVoiceChoiceDlg::OnPreview() {
  if (Previewing()) StopPreview();
  else StartPreview();
}

void CVoiceChoiceDlg::StartPreview() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The voice as the import will read it: the same line, the same notes kept.
  const formats::MelodyImportSettings settings = SettingsFor(row);
  std::vector<NoteEvent> events(kEventCapacity);
  int count = 0;
  formats::MelodyImportReport report;
  std::string error;
  // If the import fails or yields no notes, nothing plays and the button keeps its label.
  if (!formats::ImportMelody(m_song, settings, EventBuffer{events.data(), &count}, report, error) ||
      count == 0) {
    return;
  }
  events.resize(std::size_t(count));
  const int perSixteenth = std::max(1, settings.ticksPerSixteenth);
  m_firstTick = events.front().tick;
  // For example, 120 ticks per sixteenth and a first note at tick 480 give an end of 480 +
  // 4*16*120 = 8160. The first event always survives the erase, so back() below is safe.
  m_endTick = m_firstTick + std::uint32_t(kPreviewBars * 16 * perSixteenth);
  std::erase_if(events, [&](const NoteEvent& e) { return e.tick >= m_endTick; });
  // A last note without its end sounds a quarter note, within the bars played.
  if (events.back().velocity != 0)
    m_endTick = std::min<std::uint32_t>(m_endTick, events.back().tick + 4 * perSixteenth);
  else
    m_endTick = events.back().tick;
  m_events = std::move(events);
  // The file's own first tempo, as the import reads the rhythm.
  m_msPerTick = m_song.firstTempo() / 1000.0 / 4.0 / perSixteenth;
  m_next = 0;
  m_clock.start();
  m_preview->setText(QStringLiteral("停止"));
  // A zero delay sends the first note on the next pass of the event loop, timed against the clock
  // just started.
  m_timer.start(0);
}

void CVoiceChoiceDlg::PlayDue() {
  const auto due = [this](std::uint32_t tick) {
    // An event is due at its tick's offset from the first note times the ms per tick, truncated to
    // whole milliseconds.
    return std::int64_t((tick - m_firstTick) * m_msPerTick);
  };
  const std::int64_t now = m_clock.elapsed();
  // Sends every event that is due by now, so a late timeout catches up instead of drifting.
  for (; m_next < m_events.size() && due(m_events[m_next].tick) <= now; ++m_next) {
    const NoteEvent& e = m_events[m_next];
    m_send(e.status, e.note, e.velocity);
    if (e.velocity != 0) m_sounding.insert(e.note);
    else m_sounding.erase(e.note);
  }
  // After the last event, waits until m_endTick so the final note can sound its length.
  const std::int64_t next = m_next < m_events.size() ? due(m_events[m_next].tick) : due(m_endTick);
  if (m_next >= m_events.size() && next <= now) {
    StopPreview();
    return;
  }
  m_timer.start(int(std::max<std::int64_t>(0, next - now)));
}

void CVoiceChoiceDlg::StopPreview() {
  m_timer.stop();
  // Velocity 0 on a note-on ends each note the preview started and has not yet ended.
  for (std::uint8_t note : m_sounding) m_send(midi::kNoteOn, note, 0);
  m_sounding.clear();
  m_events.clear();
  m_next = 0;
  if (m_preview) m_preview->setText(QStringLiteral("試聴"));
}
