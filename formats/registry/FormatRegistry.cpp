/*
 * Holds the table of melody file formats: each row gives a format's command-line word, label,
 * suffixes, magic bytes, import size limit and its read and write functions, and every lookup,
 * dialog filter and suffix list here is built by walking that table in order. Reading turns MIDI
 * or RTTTL bytes into an ImportedMelody, with English notes for the converter and Japanese text
 * for the program. Writing produces MIDI or RTTTL bytes, or WAV, FLAC and Ogg Vorbis through
 * audioexport, with warnings and an exit status. Lookups return the first row that matches, and
 * ExportFormatOfFilter counts writable rows, so the order of the rows matters.
 */
#include "formats/registry/FormatRegistry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "files/Cp932.h"
#include "files/SongFile.h"
#include "formats/MelodyLine.h"
#include "formats/Rtttl.h"
#include "formats/SmfReader.h"
#include "formats/SmfWriter.h"
#include "formats/audio/AudioExport.h"
#include "formats/registry/Titles.h"

namespace formats {
namespace {

std::string Number(std::int64_t n) { return std::to_string(n); }

// A number of sixteenths as a plain fraction where one fits ("1/3"), else with two
// decimals.
std::string Sixteenths(double sixteenths) {
  // Denominators are tried smallest first, so the simplest fraction wins: 0.5 gives "1/2" and not
  // "2/4", 2.0 gives "2", and 0.37 fits none and gives "0.37".
  for (int denominator : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}) {
    const double numerator = sixteenths * denominator;
    // The tolerance absorbs rounding from tick divisions, as in one third times 3.
    if (std::abs(numerator - std::round(numerator)) < 1e-9) {
      const long n = std::lround(numerator);
      return denominator == 1 ? std::to_string(n)
                              : std::to_string(n) + "/" + std::to_string(denominator);
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", sixteenths);
  return text;
}

// "N notes moved by up to X sixteenth": how far rounding to the grid moved notes.
std::string MovedNotes(int moved, double sixteenths) {
  return std::to_string(moved) + " notes moved by up to " + Sixteenths(sixteenths) +
         " sixteenth";
}

// The program's summary of notes the notation's grid moved, or left out as too close
// to the one before; only the counts that are not zero, empty when both are.
std::string PlacedNotes(int moved, double sixteenths, int tooClose) {
  // Both ReadMidi and ReadRtttlText store this in m.placed, where an empty string stands for
  // nothing to report.
  if (moved <= 0 && tooClose <= 0) return {};
  std::string out = "音符を刻みに合わせて取り込みました。";
  if (moved > 0) {
    out += "\n位置を動かした音符: " + Number(moved) + " (最大で16分音符 " +
           Sixteenths(sixteenths) + " 個分)";
  }
  // With no moved notes this line follows the heading on its own.
  if (tooClose > 0) out += "\n前の音符に近すぎて省いた音符: " + Number(tooClose);
  return out;
}

// ---- MIDI ---------------------------------------------------------------------------

bool ReadMidi(std::string_view bytes, const ImportRequest& request, ImportedMelody& m,
              ImportProblem& problem) {
  SmfSong song;
  std::string error;
  MelodyImportSettings settings;
  // The settings start from the request; chooseVoice is given them with the song read, before the
  // import runs.
  settings.track = request.track;
  settings.channel = request.channel;
  settings.ticksPerSixteenth = ImportTicksPerSixteenth(request.phoneType);
  settings.phoneType = request.phoneType;
  settings.transpose = request.transpose;
  settings.fit = request.fit;
  MelodyImportReport report;
  const bool read = ReadSmf(bytes, song, error);
  // chooseVoice is asked only when the file was read; its false return cancels the import with no
  // message.
  if (read && request.chooseVoice && !request.chooseVoice(song, settings)) {
    problem.cancelled = true;
    return false;
  }
  // A failed read and a failed import both report the text that ReadSmf or ImportMelody left in
  // error, as the English and the program message alike.
  if (!read || !ImportMelody(song, settings, m.buffer(), report, error)) {
    problem.message = error;
    problem.programMessage = error;
    return false;
  }
  m.ticksPerSixteenth = settings.ticksPerSixteenth;

  // The name of the voice's track, else that of the first track, which names the song
  // in a format 0 file and in most format 1 files.
  const auto& names = song.trackNames;
  // For the highest line of all voices report.track is 0, so voice wraps to the largest size_t,
  // the check fails and the title comes from the first track.
  const std::size_t voice = std::size_t(report.track - 1);
  if (voice < names.size()) m.title = TitleFromName(names[voice]);
  if (m.title.empty() && !names.empty()) m.title = TitleFromName(names.front());

  const std::uint32_t us = song.firstTempo();
  // 500000 microseconds per quarter give 60000000 / 500000 = 120 bpm.
  m.beatsPerMinute = 60.0e6 / us;
  m.tempo = TempoOfQuarter(m.ticksPerSixteenth, us);

  std::string info = report.allVoices ? std::string("MIDI highest line of all voices")
                                      : "MIDI track " + Number(report.track) + ", channel " +
                                            Number(report.channel);
  if (!report.name.empty()) info += " (" + NameToShow(report.name) + ")";
  info += ": " + Number(report.notes) + " notes";
  if (report.octaveShift != 0) info += ", moved " + Number(report.octaveShift) + " octave(s)";
  // Adding 0.5 before the cast rounds to the nearest bpm.
  info += "; first tempo " + Number(static_cast<int>(60.0e6 / us + 0.5)) +
          " bpm, nearest Kanora tempo " + Number(report.nearestTempo);
  if (report.moved > 0) info += "; " + MovedNotes(report.moved, report.movedBy);
  m.notes.push_back(info);
  // The cut is reported twice: as this warning and among the counts of what was left out.
  if (report.beyondBuffer > 0) {
    m.notes.push_back("warning: the buffer holds " + Number(kEventCapacity) +
                      " events; the melody was cut after " + Number(report.notes) + " notes");
  }
  if (report.anythingLeftOut()) {
    m.notes.push_back("left out: " + Number(report.drums) + " drums, " +
                      Number(report.overlaps) + " overlaps, " + Number(report.outOfRange) +
                      " out of range, " + Number(report.beyondBuffer) + " beyond the buffer");
    m.leftOut = "取り込めなかった音符があります。\nドラム: " + Number(report.drums) +
                "\n重なり: " + Number(report.overlaps) + "\n音域外: " +
                Number(report.outOfRange) + "\nバッファ超過: " + Number(report.beyondBuffer);
  }
  // Notes too close to the one before are among the overlaps the summary counts.
  m.placed = PlacedNotes(report.moved, report.movedBy, 0);
  return true;
}

ExportOutcome WriteMidi(const ExportRequest& r) {
  ExportOutcome out;
  // Only whether the tempo converts matters here; the microseconds themselves are not used.
  std::uint32_t unused = 0;
  // Checked before anything is written, so a tempo too slow for a MIDI file yields exit status 2
  // and no bytes.
  if (!MicrosecondsPerQuarter(r.ticksPerSixteenth, r.tempo, unused)) {
    out.exitStatus = 2;
    out.message = "--tempo " + Number(r.tempo) +
                  " is too slow for a MIDI file; the slowest it can hold is " +
                  Number(SlowestMidiTempo(r.ticksPerSixteenth));
    out.programMessage = "テンポ " + Number(r.tempo) + " は MIDI ファイルに書けません。";
    return out;
  }
  SmfReport report;
  out.bytes = WriteStandardMidiFile(r.events, r.count, r.ticksPerSixteenth, r.tempo,
                                    r.instrument, report, r.title);
  // The file counts as written even when some events were left out of it; the warnings say so.
  out.written = true;
  if (report.notMidi > 0) {
    out.warnings.push_back("warning: " + Number(report.notMidi) +
                           " events are not MIDI channel messages (status 128-239 with "
                           "data 0-127) and were left out of the MIDI file");
  }
  if (report.notReached > 0) {
    out.warnings.push_back("warning: the last " + Number(report.notReached) +
                           " events come after a tick that went back (past 65535); "
                           "playback never reaches them and neither does the MIDI file");
  }
  return out;
}

// ---- RTTTL --------------------------------------------------------------------------

bool ReadRtttlText(std::string_view bytes, const ImportRequest& request, ImportedMelody& m,
                   ImportProblem& problem) {
  RtttlSong song;
  RtttlError error;
  if (!ParseRtttl(bytes, song, error)) {
    problem.message = "RTTTL error at byte offset " + Number(std::int64_t(error.offset)) + ": " +
                      error.message;
    problem.programMessage =
        "RTTTL の " + Number(std::int64_t(error.offset)) + " バイト目: " + error.message;
    return false;
  }
  m.ticksPerSixteenth = ImportTicksPerSixteenth(request.phoneType);
  // The whole tune moves by octaves into what the notation written can hold.
  const int transpose = 12 * request.octave;
  // Fitting and appending use the same transpose, so the out-of-range count matches the notes the
  // append leaves out.
  const RtttlFitReport fit = FitRtttlSong(song, request.phoneType, transpose);
  const RtttlReadReport report =
      AppendRtttlSong(song, m.buffer(), m.ticksPerSixteenth, request.velocity, transpose,
                      NotationGridTicks(request.phoneType),
                      // Pauses become rests only in phone text; other targets keep them
                      // as the silence after each note-off.
                      /*rests=*/request.phoneType >= 0);
  // The title a melody file holds: one line of at most the edit dialog's bytes.
  if (IsRtttlName(song.name)) m.title = songfile::BoundedTitle(song.name);
  m.beatsPerMinute = song.beatsPerMinute;
  // The tempo is the RTTTL beats per minute as given, with no conversion.
  m.tempo = song.beatsPerMinute;
  if (fit.octaveShift != 0) {
    m.notes.push_back("RTTTL notes moved " + Number(fit.octaveShift) +
                      " octave(s) so that the notation written keeps the most of them");
  }
  if (fit.outOfRange > 0) {
    m.notes.push_back("warning: " + Number(fit.outOfRange) +
                      " notes lie outside what the notation written can write and read back "
                      "and were left out");
  }
  if (report.dropped > 0) {
    m.notes.push_back("warning: the buffer holds " + Number(kEventCapacity / 2) +
                      " notes; the last " + Number(report.dropped) + " were left out");
  }
  if (report.pastLastTick > 0) m.notes.push_back(LastTickWarning(report.pastLastTick, "notes"));
  if (report.tooClose > 0) {
    m.notes.push_back("warning: " + Number(report.tooClose) +
                      " notes were left out: another note rounded onto the same tick");
  }
  if (report.moved > 0) m.notes.push_back(MovedNotes(report.moved, report.movedBy));
  if (report.trailingPauses > 0) {
    m.notes.push_back("warning: " + Number(report.trailingPauses) +
                      " pauses after the last note were left out: a pause only lengthens "
                      "the note before the next one");
  }
  // The heading is written only when one of these three counts is non-zero; the out-of-range line
  // below adds the heading itself when none of them is.
  if (report.dropped + report.pastLastTick + report.trailingPauses > 0) {
    m.leftOut = "取り込めなかった部分があります。\nバッファ超過の音符: " + Number(report.dropped) +
                "\n最後の音符の後の休符: " + Number(report.trailingPauses) +
                "\n65535ティックまでに収まらない音符: " + Number(report.pastLastTick);
  }
  if (fit.outOfRange > 0) {
    if (m.leftOut.empty()) m.leftOut = "取り込めなかった部分があります。";
    m.leftOut += "\n音域外の音符: " + Number(fit.outOfRange);
  }
  // Unlike ReadMidi, the notes left out as too close are passed, since RTTTL reports them apart
  // from any overlaps.
  m.placed = PlacedNotes(report.moved, report.movedBy, report.tooClose);
  return true;
}

ExportOutcome WriteRtttlText(const ExportRequest& r) {
  ExportOutcome out;
  RtttlWriteReport report;
  out.bytes = WriteRtttl(r.events, r.count, r.ticksPerSixteenth, RtttlName(r.name, r.title),
                         r.tempo, report);
  out.written = true;
  if (report.outside > 0) {
    // Octaves 4 to 7 are four octaves of 12 notes: 60 to 107.
    std::string what = "warning: " + Number(report.outside) +
                       " notes lie outside RTTTL's octaves 4 to 7 (notes 60 to 107)";
    if (report.octaveShift != 0) {
      what += "; the whole melody was written " + Number(std::abs(report.octaveShift)) +
              (report.octaveShift > 0 ? " octave(s) up" : " octave(s) down");
    }
    if (report.movedByOctaves > 0) {
      // Joins the two halves: "...octave(s) up, and N notes..." after a shift, "... and N
      // notes..." without one.
      what += report.octaveShift != 0 ? ", and " : " and ";
      what += Number(report.movedByOctaves) +
              " notes outside even so were written whole octaves into them, each on its own";
    }
    out.warnings.push_back(what);
  }
  // The program is told only of the moves made; notes outside that neither move touched appear
  // only in the English warning.
  if (report.octaveShift != 0) {
    out.programNotice = "RTTTL の音域 (オクターブ4〜7) に収めるため、メロディ全体を" +
                        Number(std::abs(report.octaveShift)) + "オクターブ" +
                        (report.octaveShift > 0 ? "上" : "下") + "げて書き出しました。";
  }
  if (report.movedByOctaves > 0) {
    if (!out.programNotice.empty()) out.programNotice += '\n';
    out.programNotice += "RTTTL の音域の外の音符 " + Number(report.movedByOctaves) +
                         " 個は、1音ずつオクターブを移して書き出しました。";
  }
  return out;
}

// ---- audio --------------------------------------------------------------------------

template <audioexport::AudioFormat kFormat>
ExportOutcome WriteAudio(const ExportRequest& r) {
  ExportOutcome out;
  audioexport::RenderSettings settings;
  settings.soundFontPath = r.soundFontPath;
  settings.instrument = r.instrument;
  // The transport period comes from the melody's ticks per sixteenth and tempo, so the audio keeps
  // playback's timing.
  settings.periodMs = PlaybackPeriodMs(r.ticksPerSixteenth, r.tempo);
  settings.loops = r.loops;
  // Every container's title is UTF-8, as players read it.
  audioexport::AudioExport audio =
      audioexport::ExportAudio(r.events, r.count, settings, kFormat, cp932::ToUtf8(r.title));
  // A render too long or a SoundFont that cannot be used gives exit status 2; a failed write gives
  // 1.
  switch (audio.status) {
    case audioexport::AudioExport::kTooLong:
      out.exitStatus = 2;
      // Whole seconds, truncated: 1850500 ms show as 1850 seconds.
      out.message = "the audio would last " + Number(std::int64_t(audio.lengthMs / 1000)) +
                    " seconds; an audio file may last at most " +
                    Number(std::int64_t(audioexport::kLongestAudioMs / 1000)) +
                    " seconds (raise --tempo or lower --loops)";
      out.programMessage = "音声が" + Number(std::int64_t(audio.lengthMs / 1000)) +
                           "秒になり、書き出せる" +
                           Number(std::int64_t(audioexport::kLongestAudioMs / 1000)) +
                           "秒を超えます。";
      return out;
    case audioexport::AudioExport::kSoundFontProblem:
      out.exitStatus = 2;
      out.message = audio.message;
      out.programMessage = audio.message;
      return out;
    case audioexport::AudioExport::kWriteFailed:
      out.exitStatus = 1;
      out.message = "cannot write the audio file: " + audio.message;
      out.programMessage = audio.message;
      return out;
    case audioexport::AudioExport::kWritten: break;
  }
  // The file still counts as written; this warning only tells which events it leaves out.
  if (audio.notReached > 0) {
    out.warnings.push_back("warning: the last " + Number(audio.notReached) +
                           " events come after a tick that went back (past 65535); "
                           "playback never reaches them and stops looping there, and so "
                           "does the audio file");
  }
  out.written = true;
  out.bytes = std::move(audio.bytes);
  return out;
}

// ---- the table ----------------------------------------------------------------------

constexpr FormatInfo kFormats[] = {
    {"mid", "MIDI", "mid;midi", "MThd", 16u << 20, "the MIDI file is larger than 16 MiB",
     ReadMidi, WriteMidi},
    {"rtttl", "RTTTL", "rtttl;txt", "", 1u << 20,
     "RTTTL text longer than 1048576 bytes is not read", ReadRtttlText, WriteRtttlText},
    {"wav", "WAV", "wav", "RIFF", 0, "", nullptr, WriteAudio<audioexport::AudioFormat::kWav>},
    {"flac", "FLAC", "flac", "fLaC", 0, "", nullptr,
     WriteAudio<audioexport::AudioFormat::kFlac>},
    {"ogg", "Ogg Vorbis", "ogg", "OggS", 0, "", nullptr,
     WriteAudio<audioexport::AudioFormat::kOgg>},
};

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "*.mid;*.midi" for all the row's suffixes, or for its first only.
std::string Patterns(const FormatInfo& row, bool allSuffixes) {
  // Suffixes "mid;midi" give "*.mid;*.midi", or "*.mid" for the first only; an empty suffix list
  // gives an empty string.
  std::string out;
  std::string_view rest = row.suffixes;
  while (!rest.empty()) {
    const std::size_t cut = rest.find(';');
    if (!out.empty()) out += ';';
    out += "*.";
    out += rest.substr(0, cut);
    // The last suffix has no ';' after it, so cut is npos and the loop ends.
    if (cut == std::string_view::npos || !allSuffixes) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

std::string FilterEntry(std::string_view label, const std::string& patterns) {
  // "MIDI" with "*.mid;*.midi" gives "MIDI(*.mid;*.midi)|*.mid;*.midi|"; the filter strings built
  // from these end with one more '|'.
  return std::string(label) + "(" + patterns + ")|" + patterns + "|";
}

}  // namespace

// Shared with other readers that cut a melody at the last tick.
std::string LastTickWarning(std::int64_t count, std::string_view what) {
  return "warning: ticks end at " + Number(kLastTick) + "; the melody was cut there " +
         "and the last " + Number(count) + " " + std::string(what) + " were left out";
}

bool FormatInfo::HasSuffix(std::string_view suffix) const {
  // Only the argument is lowered, so a match ignores case because the table's suffixes are lower
  // case: "MID" matches, while ".mid" with its dot matches nothing.
  const std::string wanted = Lower(suffix);
  std::string_view rest = suffixes;
  while (true) {
    const std::size_t cut = rest.find(';');
    // For the last suffix cut is npos and substr takes the whole rest.
    if (rest.substr(0, cut) == wanted) return true;
    if (cut == std::string_view::npos) return false;
    rest.remove_prefix(cut + 1);
  }
}

// "mid;midi" gives "mid"; a list without ';' is returned whole.
std::string_view FormatInfo::FirstSuffix() const { return suffixes.substr(0, suffixes.find(';')); }

std::span<const FormatInfo> Formats() { return kFormats; }

const FormatInfo* FindFormat(std::string_view word) {
  for (const FormatInfo& row : kFormats) {
    // The word must match exactly, case included.
    if (row.word == word) return &row;
  }
  return nullptr;
}

// Tried in three passes: magic bytes first, so a MIDI file named .txt is still read as MIDI; then
// the suffix; then the first readable row with no magic, RTTTL, which takes any other file. Rows
// without a read function are never picked, so a WAV file ends up read as RTTTL text.
const FormatInfo* ImportFormatOf(std::string_view suffix, std::string_view firstBytes) {
  for (const FormatInfo& row : kFormats) {
    if (row.read && !row.magic.empty() && firstBytes.starts_with(row.magic)) return &row;
  }
  for (const FormatInfo& row : kFormats) {
    if (row.read && row.HasSuffix(suffix)) return &row;
  }
  for (const FormatInfo& row : kFormats) {
    if (row.read && row.magic.empty()) return &row;
  }
  return nullptr;
}

const FormatInfo* ExportFormatOf(std::string_view suffix) {
  for (const FormatInfo& row : kFormats) {
    if (row.write && row.HasSuffix(suffix)) return &row;
  }
  return nullptr;
}

const FormatInfo* ExportFormatOfFilter(int place) {
  for (const FormatInfo& row : kFormats) {
    // Counts writable rows in table order, as ExportDialogFilter lists them: place 0 is MIDI and
    // place 2 WAV. A negative place or one past the last row gives null.
    if (row.write && place-- == 0) return &row;
  }
  return nullptr;
}

// The first entry covers every readable format at once,
// "MIDI/RTTTL(*.mid;*.midi;*.rtttl;*.txt)|...|", followed by one entry per format and a closing
// '|'.
std::string ImportDialogFilter() {
  std::string labels, patterns, entries;
  for (const FormatInfo& row : kFormats) {
    if (!row.read) continue;
    const std::string own = Patterns(row, true);
    labels += (labels.empty() ? "" : "/") + std::string(row.label);
    patterns += (patterns.empty() ? "" : ";") + own;
    entries += FilterEntry(row.label, own);
  }
  return FilterEntry(labels, patterns) + entries + "|";
}

// Each export entry lists the format's first suffix only, so a saved file gets one suffix per
// format.
std::string ExportDialogFilter() {
  std::string entries;
  for (const FormatInfo& row : kFormats) {
    if (row.write) entries += FilterEntry(row.label, Patterns(row, false));
  }
  return entries + "|";
}

// ".mid .rtttl .wav .flac .ogg" for the current table.
std::string ExportSuffixes() {
  std::string out;
  for (const FormatInfo& row : kFormats) {
    if (!row.write) continue;
    if (!out.empty()) out += ' ';
    out += '.';
    out += row.FirstSuffix();
  }
  return out;
}

// The largest limit among readable rows, 16 MiB from the MIDI row; the audio rows' 0 limits are
// skipped because they cannot be read.
std::size_t LargestImport() {
  std::size_t largest = 0;
  for (const FormatInfo& row : kFormats) {
    if (row.read) largest = std::max(largest, row.sizeLimit);
  }
  return largest;
}

}  // namespace formats
