// The voice the lab's announcement number plays: coded silence, announcements coded from sound
// files with the dialer's own encoder, and the refusal of files that cannot be read.
#include "lab/lab_voice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/g729a.h"
#include "foundation/clock.h"
#include "lab/lab.h"

namespace {

namespace fs = std::filesystem;

// Copies by length instead of up to a terminator, so coded frames that contain zero bytes still
// compare in full.
std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// Gives a test a directory of its own and deletes it with its contents on destruction, so paths
// built with operator/ are usable only while the object lives.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the X's in the string's own buffer, so the template has
    // to be writable and path_ is taken from it after the call.
    std::string folderTemplate = (fs::temp_directory_path() / "corvane-labvoice-XXXXXX").string();
    if (mkdtemp(folderTemplate.data()) != nullptr) path_ = folderTemplate;
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string operator/(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Lowest byte first, as WAVE files store numbers: 8000 is 0x1F40, so four bytes come out as 40 1F
// 00 00.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A plain RIFF/WAVE file: mono, 16-bit PCM.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string wav = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36. With 250 samples it is 36 + 500 = 536.
  AppendLittleEndian(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  AppendLittleEndian(wav, 16, 4);
  AppendLittleEndian(wav, 1, 2);  // PCM
  AppendLittleEndian(wav, 1, 2);  // channels
  AppendLittleEndian(wav, rate, 4);
  // Bytes per second: one channel of 2-byte samples, so 8000 Hz gives 16000. The block size and
  // the bits per sample that follow have to agree with it.
  AppendLittleEndian(wav, rate * 2, 4);
  AppendLittleEndian(wav, 2, 2);
  AppendLittleEndian(wav, 16, 2);
  wav += "data";
  AppendLittleEndian(wav, dataBytes, 4);
  for (int16_t s : samples) AppendLittleEndian(wav, static_cast<uint16_t>(s), 2);
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // test loads it.
  std::ofstream(path, std::ios::binary) << wav;
}

// A 440 Hz sine as sampled at 8000 Hz, its peak of 8000 well inside the 16-bit range.
std::vector<int16_t> Tone(int count) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i) {
    samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 8000)));
  }
  return samples;
}

// The frames a fresh encoder makes, the last frame completed with zero samples.
std::string CodedByOurEncoder(std::vector<int16_t> samples) {
  // Rounds up to whole frames. With G.729's 80-sample frames, 250 samples give (250 + 79) / 80 = 4
  // frames, so 70 zeros are added to reach 320.
  samples.resize((samples.size() + kPcmFrameSamples - 1) / kPcmFrameSamples * kPcmFrameSamples);
  // One encoder codes the whole sound because it carries state from frame to frame; a new one for
  // each frame would give different bytes.
  G729aEncoder* encoder = G729aCreateEncoder();
  std::string coded;
  for (size_t pos = 0; pos < samples.size(); pos += kPcmFrameSamples) {
    uint8_t frame[kCodedFrameBytes];
    EXPECT_TRUE(G729aEncode(encoder, samples.data() + pos, frame));
    coded.append(reinterpret_cast<const char*>(frame), kCodedFrameBytes);
  }
  G729aReleaseEncoder(encoder);
  return coded;
}

TEST(LabVoice, SilenceIsFullFramesThatDecodeToSilenceEvenWhenLooped) {
  const FixedBuffer silence = SilenceFrames();
  ASSERT_EQ(silence.Length(), 20 * kCodedFrameBytes);
  G729aDecoder* decoder = G729aCreateDecoder();
  int peak = 0;
  // The decoder is kept across the three passes, so the step from the last frame back to the first
  // is checked with the state a listener's decoder would have.
  for (int loop = 0; loop < 3; ++loop) {
    for (int pos = 0; pos < silence.Length(); pos += kCodedFrameBytes) {
      const auto* frame = reinterpret_cast<const uint8_t*>(silence.Ptr() + pos);
      EXPECT_FALSE(G729aIsErasedFrame(frame)) << "frame at " << pos;
      int16_t pcm[kPcmFrameSamples];
      ASSERT_TRUE(G729aDecode(decoder, frame, pcm));
      for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
  }
  G729aReleaseDecoder(decoder);
  // The codec is lossy, so silence may decode to a few units around zero instead of exact zeros.
  EXPECT_LE(peak, 16);
}

TEST(LabVoice, AnnouncementWavIsCodedWithOurEncoderAndWinsOverTheFrameFile) {
  TempFolder folder;
  const std::vector<int16_t> samples = Tone(250);  // three frames and a partial one
  std::vector<int16_t> doubled;                    // the same voice at 16 kHz: each sample twice
  // With both samples of a pair equal, averaging a pair or dropping one of the two gives back the
  // 8 kHz samples, so both files must code to the same frames.
  for (int16_t s : samples) doubled.insert(doubled.end(), {s, s});
  WriteWav(folder / "8k.wav", samples, 8000);
  WriteWav(folder / "16k.wav", doubled, 16000);
  // The tone also codes to 40 bytes, so the content and not the length shows which file was used.
  std::ofstream(folder / "frames.g729", std::ios::binary) << std::string(40, 'z');

  for (const char* name : {"8k.wav", "16k.wav"}) {
    LabConfig config;
    config.announcementWav = folder / name;
    config.announcementFile = folder / "frames.g729";
    FixedBuffer frames;
    std::string error;
    ASSERT_TRUE(LoadAnnouncement(config, frames, error)) << error;
    EXPECT_EQ(Text(frames), CodedByOurEncoder(samples)) << name;
  }

  LabConfig precoded;
  precoded.announcementFile = folder / "frames.g729";
  FixedBuffer frames;
  std::string error;
  ASSERT_TRUE(LoadAnnouncement(precoded, frames, error)) << error;
  EXPECT_EQ(Text(frames), std::string(40, 'z'));
  // The buffer still holds the 40 bytes of the previous load, so this also checks that a load with
  // no file configured empties it.
  ASSERT_TRUE(LoadAnnouncement(LabConfig{}, frames, error));
  EXPECT_TRUE(frames.IsEmpty());  // the soft-switch plays coded silence
}

TEST(LabVoice, UnreadableAnnouncementStopsTheStartWithItsName) {
  TempFolder folder;
  std::ofstream(folder / "text.wav") << "this is not a sound file\n";
  // A well-formed header with no samples: a readable file that holds nothing to play must be
  // refused too.
  WriteWav(folder / "empty.wav", {}, 8000);
  struct Case {
    std::string wav;
    std::string file;
  };
  const Case cases[] = {{folder / "missing.wav", ""},
                        {folder / "text.wav", ""},
                        {folder / "empty.wav", ""},
                        {"", folder / "missing.g729"}};
  for (const auto& c : cases) {
    LabConfig config;
    config.announcementWav = c.wav;
    config.announcementFile = c.file;
    const std::string& named = c.wav.empty() ? c.file : c.wav;
    FixedBuffer frames;
    std::string error;
    EXPECT_FALSE(LoadAnnouncement(config, frames, error)) << named;
    EXPECT_NE(error.find(named), std::string::npos) << error;
  }

  LabConfig config;
  config.announcementWav = folder / "missing.wav";
  ManualClock clock;
  LabLog log(clock);
  log.OpenFile("/dev/null");
  // The same failure seen through the whole lab: Start has to pass the loader's error on and give
  // up before a port is taken.
  Lab lab(config, clock, log);
  std::string error;
  EXPECT_FALSE(lab.Start(LabPorts{}, error));
  EXPECT_NE(error.find("cannot read the announcement"), std::string::npos) << error;
  EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
  EXPECT_EQ(lab.Ports().portal, 0);  // nothing was bound
}

}  // namespace
