// The WAV file back end: the one file that talks to libsndfile.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_backends.h"
#include "audio/paced_devices.h"
#include "audio/wav_reader.h"

namespace {

// Limits what one IN.wav may hold, so a wrong path cannot exhaust memory.
constexpr sf_count_t kMaxInputFrames = sf_count_t{48000} * 60 * 60;

// The speaker's file: what the paced speaker plays is appended to it. The header is brought up
// to date once a second of sound and whenever the speaker pauses, so the file stays readable
// if the process ends without closing it; closing writes it a last time. The speaker is a
// PacedOutput itself (its tap, its count of samples taken and its CatchUp are the output's),
// whose writer and pause callback share this file and close it when the output is gone.
class SpeakerFile {
 public:
  explicit SpeakerFile(SNDFILE* file) : file_(file) {}
  ~SpeakerFile() { sf_close(file_); }
  SpeakerFile(const SpeakerFile&) = delete;
  SpeakerFile& operator=(const SpeakerFile&) = delete;

  // On the thread that plays, one at a time (the output's lock).
  void Append(const int16_t* samples, int count) {
    sf_write_short(file_, samples, count);
    sinceHeader_ += count;
    if (sinceHeader_ >= kVoiceSampleRate) UpdateHeader();
  }
  void UpdateHeader() {
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sinceHeader_ = 0;
  }

 private:
  SNDFILE* file_;
  int sinceHeader_ = 0;
};

class WavFileBackend final : public AudioBackend {
 public:
  WavFileBackend(std::string inputPath, std::string outputPath)
      : inputPath_(std::move(inputPath)), outputPath_(std::move(outputPath)) {}

  // The file is checked now and read at each start of the microphone, so it is heard from its
  // beginning with every call and takes no memory between calls.
  InputOpenResult OpenInput(AudioInputSink& sink) override {
    std::string problem;
    if (!ReadWavAs8kMono(inputPath_, problem)) return Refuse(std::move(problem));
    auto read = [path = inputPath_] {
      std::string ignored;
      return ReadWavAs8kMono(path, ignored).value_or(std::vector<int16_t>{});
    };
    return {InputOpenStatus::kOpened, std::make_unique<PacedInput>(sink, std::move(read)), {}};
  }

  std::unique_ptr<AudioOutput> OpenOutput() override {
    SF_INFO info{};
    info.samplerate = kVoiceSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // What the speaker plays is the user's as much as the data files are: 0600, and an older
    // file written over is made private too.
    const int fd = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (fchmod(fd, 0600) != 0) {
      close(fd);
      return nullptr;
    }
    // The file owns the descriptor from here on, and closes it also when it fails to open.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) return nullptr;
    auto speaker = std::make_shared<SpeakerFile>(file);
    return std::make_unique<PacedOutput>(
        [speaker](const int16_t* samples, int count) { speaker->Append(samples, count); },
        [speaker] { speaker->UpdateHeader(); });
  }

 private:
  static InputOpenResult Refuse(std::string text) {
    return {InputOpenStatus::kRefused, nullptr, std::move(text)};
  }

  const std::string inputPath_;
  const std::string outputPath_;
};

}  // namespace

std::optional<std::vector<int16_t>> ReadWavAs8kMono(const std::string& path, std::string& problem) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    problem = "cannot open " + path + ": " + sf_strerror(nullptr);
    return std::nullopt;
  }
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames > kMaxInputFrames) {
    sf_close(file);
    problem = path + ": unsupported layout (need at most one hour of audio)";
    return std::nullopt;
  }
  std::vector<int16_t> interleaved(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t frames = sf_readf_short(file, interleaved.data(), info.frames);
  sf_close(file);
  return ToVoiceFormat(interleaved.data(), frames, info.channels, info.samplerate);
}

std::unique_ptr<AudioBackend> MakeWavFileBackend(std::string inputPath, std::string outputPath) {
  return std::make_unique<WavFileBackend>(std::move(inputPath), std::move(outputPath));
}
