// Frames from our encoder must decode in an independent G.729 decoder: FFmpeg's, which reads
// raw 10-byte frames. Its post-filter follows base G.729 rather than Annex A, so its output is
// close to ours but not equal; a wrong bit order or frame layout gives noise instead.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/audio/test_signals.h"

// Encodes a synthetic signal, lets our decoder and a separate ffmpeg process decode the same
// frames, and compares the two PCM results by signal-to-noise ratio. Frames and ffmpeg's output
// pass through files in a temporary folder. Without ffmpeg the test skips.
extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string entries = path;
  size_t start = 0;
  while (start <= entries.size()) {
    // Clamping npos to the length lets the last entry end the loop: "/a::/b" gives ends 2, 3 and
    // 6, the empty middle entry is skipped, and start becomes 7, past the size of 6.
    const size_t end = std::min(entries.find(':', start), entries.size());
    const fs::path candidate = fs::path(entries.substr(start, end - start)) / program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Needs at least the program's path in args, since posix_spawn does not search PATH. Returns the
// exit code, or -1 when spawning or waiting fails or a signal ends the child.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(G729aInterop, FfmpegDecodesOurFramesLikeOurDecoder) {
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not on PATH; the interoperability check needs it";

  // mkdtemp replaces the X's in place, so this must be a writable array.
  char folderTemplate[] = "/tmp/corvane-interop-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const fs::path folder = folderTemplate;
  const fs::path framesPath = folder / "frames.bit";
  const fs::path decodedPath = folder / "decoded.raw";

  std::vector<uint8_t> coded;
  const std::vector<int16_t> ours =
      audio_test::EncodeAndDecode(audio_test::SpeechLikeSignal(24000), &coded);
  {
    // The enclosing block closes the stream, flushing the frames before ffmpeg reads them.
    std::ofstream out(framesPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(coded.data()),
              static_cast<std::streamsize>(coded.size()));
  }
  const int status = RunProgram({ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-f", "g729", "-i",
                                 framesPath.string(), "-f", "s16le", "-acodec", "pcm_s16le",
                                 decodedPath.string()});
  const std::vector<int16_t> theirs = audio_test::ReadPcm(decodedPath.string());
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // folder behind.
  fs::remove_all(folder);

  ASSERT_EQ(status, 0);
  ASSERT_EQ(theirs.size(), ours.size());
  const double snr = audio_test::SnrDb(ours, theirs);
  std::printf("ffmpeg against ours: %.2f dB\n", snr);
  EXPECT_GT(snr, 10.0);
}

}  // namespace
