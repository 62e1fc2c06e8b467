#pragma once
// Audio files written with libsndfile into memory, so that they can go to a pipe as
// well as to a file: a WAV header is only complete once the length is known.
#include <memory>
#include <string>

namespace audioexport {

enum class AudioFormat { kWav, kFlac, kOgg };

/// WAV is 16-bit PCM, FLAC 16-bit, Ogg Vorbis at libsndfile's default quality.
class AudioFileWriter {
 public:
  AudioFileWriter(AudioFormat format, int sampleRate, int channels);
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  /// Names the file's title (UTF-8): a LIST INFO INAM chunk in WAV, a TITLE comment in
  /// FLAC and Ogg. Before the first Write: FLAC and Vorbis put it in their headers.
  bool SetTitle(const std::string& utf8);

  /// False, with error(), when libsndfile refused the format or a write failed.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  /// Appends interleaved frames, samples from -1 to 1 (louder ones are clipped).
  bool Write(const float* interleaved, int frames);
  /// Completes the file and hands its bytes over; the writer takes no more frames.
  std::string Finish();

 private:
  struct Memory;
  std::unique_ptr<Memory> memory_;
  void* file_ = nullptr;  // SNDFILE*
  std::string error_;
};

}  // namespace audioexport
