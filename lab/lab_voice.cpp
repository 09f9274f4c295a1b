/*
 * Makes the coded frames for the announcement, either by encoding samples or by taking a file's
 * bytes as they are. LoadAnnouncement picks the source, the WAV before the coded file, and reports
 * failures as text; EncodeVoice serves both the WAV and the silence.
 */
#include "lab/lab_voice.h"

#include <fstream>
#include <iterator>

#include "audio/g729a.h"
#include "audio/wav_reader.h"

namespace {

constexpr int kSilenceFrames = 20;

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

FixedBuffer EncodeVoice(const std::vector<int16_t>& samples) {
  FixedBuffer coded;
  G729aEncoder* encoder = G729aCreateEncoder();
  if (encoder == nullptr) return coded;
  // Rounds up, so 81 samples make two frames and no samples make none.
  const size_t frameCount = (samples.size() + kPcmFrameSamples - 1) / kPcmFrameSamples;
  coded.Reserve(static_cast<int>(frameCount) * kCodedFrameBytes);
  // One encoder takes all frames in order, because G.729 coding carries state from frame to frame.
  for (size_t f = 0; f < frameCount; ++f) {
    int16_t pcm[kPcmFrameSamples] = {};
    const size_t first = f * kPcmFrameSamples;
    for (size_t i = 0; i < kPcmFrameSamples && first + i < samples.size(); ++i) {
      pcm[i] = samples[first + i];
    }
    uint8_t frame[kCodedFrameBytes];
    G729aEncode(encoder, pcm, frame);
    coded.Append(frame, kCodedFrameBytes);
  }
  G729aReleaseEncoder(encoder);
  return coded;
}

FixedBuffer SilenceFrames() {
  return EncodeVoice(std::vector<int16_t>(kSilenceFrames * kPcmFrameSamples, 0));
}

bool LoadAnnouncement(const LabConfig& config, FixedBuffer& frames, std::string& error) {
  // Cleared first, so that a failure or an empty configuration leaves no frames from an earlier
  // call.
  frames = FixedBuffer();
  if (!config.announcementWav.empty()) {
    std::string problem;
    const auto samples = ReadWavAs8kMono(config.announcementWav, problem);
    if (!samples) {
      error = "cannot read the announcement: " + problem;
      return false;
    }
    if (samples->empty()) {
      error = "cannot read the announcement: " + config.announcementWav + " holds no audio";
      return false;
    }
    frames = EncodeVoice(*samples);
    // The samples are known not to be empty here, so an empty result can only mean that no encoder
    // was made.
    if (frames.IsEmpty()) {
      error = "cannot create the encoder for the announcement";
      return false;
    }
    return true;
  }
  if (config.announcementFile.empty()) return true;
  std::string bytes;
  if (!ReadFile(config.announcementFile, bytes)) {
    error = "cannot read the announcement " + config.announcementFile;
    return false;
  }
  frames = FixedBuffer(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}
