/*
 * Writes an audio file into an in-memory string through libsndfile's virtual I/O. The constructor
 * opens a SNDFILE in write mode over a Memory object, Write appends float frames, and Finish
 * closes the file so the encoder writes out what it held back and the header gets its final
 * lengths, then hands the bytes over. The first failure is kept in error_, and after it SetTitle
 * and Write return false without touching the file. The destructor closes a file that Finish never
 * closed.
 */
#include "formats/audio/AudioFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace audioexport {

// The growing file, behind libsndfile's virtual I/O.
struct AudioFileWriter::Memory {
  std::string bytes;
  // May lie past the end of bytes after a Seek; the next Write grows the string over the gap, and
  // resize fills it with zero bytes.
  sf_count_t position = 0;

  static Memory& Of(void* user) { return *static_cast<Memory*>(user); }

  static sf_count_t Length(void* user) { return sf_count_t(Of(user).bytes.size()); }
  // SEEK_SET keeps base 0. A target before the start is refused with -1 and position stays where
  // it was; a target past the end is allowed.
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Memory& m = Of(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = m.position;
    if (whence == SEEK_END) base = sf_count_t(m.bytes.size());
    if (base + offset < 0) return -1;
    m.position = base + offset;
    return m.position;
  }
  static sf_count_t Read(void* to, sf_count_t count, void* user) {
    Memory& m = Of(user);
    const sf_count_t size = sf_count_t(m.bytes.size());
    // The clamp makes n zero when position is at or past the end, so such a read returns 0 rather
    // than a negative count.
    const sf_count_t n = std::clamp<sf_count_t>(size - m.position, 0, count);
    if (n > 0) std::memcpy(to, m.bytes.data() + m.position, std::size_t(n));
    m.position += n;
    return n;
  }
  static sf_count_t Write(const void* from, sf_count_t count, void* user) {
    Memory& m = Of(user);
    // The string grows only when the write runs past its end; a write at an earlier position, such
    // as a header rewritten at offset 0, overwrites bytes in place.
    const std::size_t end = std::size_t(m.position + count);
    if (end > m.bytes.size()) m.bytes.resize(end);
    std::memcpy(m.bytes.data() + m.position, from, std::size_t(count));
    m.position += count;
    return count;
  }
  static sf_count_t Tell(void* user) { return Of(user).position; }
};

namespace {

int SndfileFormat(AudioFormat format) {
  switch (format) {
    case AudioFormat::kWav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::kFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::kOgg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  // A zero format makes sf_open_virtual refuse the file, so the constructor records an error.
  return 0;
}

SNDFILE* File(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

AudioFileWriter::AudioFileWriter(AudioFormat format, int sampleRate, int channels)
    : memory_(std::make_unique<Memory>()) {
  // Static because libsndfile keeps a pointer to this table while the file is open; every writer
  // shares it, since each passes its own Memory as the user pointer.
  static SF_VIRTUAL_IO io = {&Memory::Length, &Memory::Seek, &Memory::Read, &Memory::Write,
                             &Memory::Tell};
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SndfileFormat(format);
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, memory_.get());
  if (!file) {
    // With no file, sf_strerror reports why the last open failed.
    error_ = sf_strerror(nullptr);
    return;
  }
  // Floats beyond full scale become the loudest sample instead of wrapping round.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Set only after a successful open, so a null file_ marks a writer whose format was refused.
  file_ = file;
}

AudioFileWriter::~AudioFileWriter() {
  if (file_) sf_close(File(file_));
}

bool AudioFileWriter::SetTitle(const std::string& utf8) {
  if (!file_ || !ok()) return false;
  if (sf_set_string(File(file_), SF_STR_TITLE, utf8.c_str()) != 0) {
    error_ = sf_strerror(File(file_));
    return false;
  }
  return true;
}

bool AudioFileWriter::Write(const float* interleaved, int frames) {
  if (!file_ || !ok()) return false;
  if (sf_writef_float(File(file_), interleaved, frames) != frames) {
    error_ = sf_strerror(File(file_));
    return false;
  }
  return true;
}

std::string AudioFileWriter::Finish() {
  if (file_) {
    // Closing writes what the encoders held back and completes the header.
    if (sf_close(File(file_)) != 0 && ok()) error_ = "the audio file could not be completed";
    // Cleared so that the destructor does not close the file a second time and later Write calls
    // return false.
    file_ = nullptr;
  }
  // On any error the caller gets an empty string, never a partly written file.
  return ok() ? std::move(memory_->bytes) : std::string();
}

}  // namespace audioexport
