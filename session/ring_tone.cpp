#include "session/ring_tone.h"

#include <algorithm>
#include <chrono>

#include "audio/audio_backends.h"
#include "audio/wav_reader.h"

namespace {

// How long the playing thread sleeps between looks at a busy block; it also bounds how late that
// wait notices a stop request.
constexpr auto kBlockWait = std::chrono::milliseconds(10);

// The caller makes sure that at + size lies inside bytes. The bytes 40 1F 00 00 give 0x40 + (0x1F
// << 8) = 8000. The cast through uint8_t keeps a byte of 0x80 or more from being sign-extended
// over the higher bits.
uint32_t LittleEndian(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

DeviceRingTone::DeviceRingTone(std::unique_ptr<AudioBackend> backend, std::vector<int16_t> samples)
    : backend_(std::move(backend)), samples_(std::move(samples)) {}

DeviceRingTone::~DeviceRingTone() {
  Stop();
}

void DeviceRingTone::Play() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

// Returns only once Run has ended and its output is gone, so the destructor can rely on it before
// backend_ and samples_ are destroyed.
void DeviceRingTone::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
  thread_ = std::jthread();
}

void DeviceRingTone::Run(std::stop_token stop) {
  // An empty tone has to leave here: the fill loop below would take the remainder by a size of
  // zero.
  if (samples_.empty()) return;
  // The blocks outlive the output that holds them.
  PlaybackBlock blocks[2];
  std::unique_ptr<AudioOutput> output = backend_->OpenOutput();
  if (!output) return;
  size_t position = 0;
  for (int next = 0; !stop.stop_requested(); next = 1 - next) {
    PlaybackBlock& block = blocks[next];
    // The output may still be reading this block, so it is refilled only after it has finished
    // playing.
    while (output->IsPlaying(block) && !stop.stop_requested())
      std::this_thread::sleep_for(kBlockWait);
    // The wait also ends on a stop request, when the block may still be in use and must not be
    // overwritten.
    if (stop.stop_requested()) break;
    int filled = 0;
    // Fills the whole block, wrapping round the tone as often as needed. If a block held 160
    // samples and the tone 250, the first block would take 0 to 159, the second 160 to 249 and
    // then 0 to 69, leaving position at 70.
    while (filled < kPlaybackBlockSamples) {
      const size_t count =
          std::min(samples_.size() - position, static_cast<size_t>(kPlaybackBlockSamples - filled));
      std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position), count,
                  block.samples.begin() + filled);
      filled += static_cast<int>(count);
      position = (position + count) % samples_.size();
    }
    block.sampleCount = filled;
    if (!output->Write(block)) break;
  }
}

std::unique_ptr<AudioBackend> RingToneBackend(std::string_view deviceSetting,
                                              const std::string& ringDevice) {
  const std::optional<DeviceChoice> choice = ParseDeviceChoice(deviceSetting);
  if (!choice || choice->kind != DeviceChoice::Kind::kSoundCard) return MakeSilentBackend();
  return MakeSoundCardBackend(SoundCardDevices{kNoDeviceName, ringDevice, SoundRole::kRingTone});
}

std::optional<std::vector<int16_t>> ParseWavPcm16Mono(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::nullopt;
  }
  bool formatFits = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const size_t size = LittleEndian(bytes, at + 4, 4);
    const size_t body = at + 8;
    // Compared by subtraction, which cannot wrap because the loop condition keeps body within
    // bytes; a chunk claiming more than is left fails the whole parse.
    if (size > bytes.size() - body) return std::nullopt;
    // The size test guarantees the 16 bytes read below, up to the sample width at offset 14.
    if (id == "fmt " && size >= 16) {
      formatFits = LittleEndian(bytes, body, 2) == 1 && LittleEndian(bytes, body + 2, 2) == 1 &&
                   LittleEndian(bytes, body + 4, 4) == kVoiceSampleRate &&
                   LittleEndian(bytes, body + 14, 2) == 16;
    } else if (id == "data") {
      // The format chunk must come before the data, or the samples' layout is unknown.
      if (!formatFits) return std::nullopt;
      std::vector<int16_t> samples(size / 2);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(LittleEndian(bytes, body + 2 * i, 2));
      }
      return samples;
    }
    // Chunks start at even offsets: a body of 5 bytes is followed by one padding byte, so the next
    // chunk is 6 bytes on.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::vector<int16_t> RingToneSamples(const std::string& ringToneFile, std::string_view builtInWav,
                                     std::string& problem) {
  if (!ringToneFile.empty()) {
    std::optional<std::vector<int16_t>> fromFile = ReadWavAs8kMono(ringToneFile, problem);
    // A file that reads well but holds no samples also falls back to the built-in tone. If that
    // does not parse either, the result is empty and DeviceRingTone stays silent.
    if (fromFile && !fromFile->empty()) return std::move(*fromFile);
  }
  return ParseWavPcm16Mono(builtInWav).value_or(std::vector<int16_t>{});
}
