// The G.729 Annex A codec fed arbitrary input both ways, as received voice and the microphone
// may hold anything: the bytes decode as coded frames (every frame decodes, erased or not, and
// the erasure rule is exactly the one documented), the speech decoded from them is encoded
// again, and the same bytes encode as raw PCM frames, full-scale edges and all; every encode
// gives a whole frame.
#include <cstdint>
#include <cstring>

#include "audio/g729a.h"
#include "fuzz/fuzz_support.h"

namespace {

bool HasZeroPair(const uint8_t* coded) {
  for (int i = 0; i < kCodedFrameBytes; i += 2) {
    if (coded[i] == 0 && coded[i + 1] == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  G729aDecoder* decoder = G729aCreateDecoder();
  G729aEncoder* reEncoder = G729aCreateEncoder();
  G729aEncoder* pcmEncoder = G729aCreateEncoder();
  FUZZ_CHECK(decoder != nullptr && reEncoder != nullptr && pcmEncoder != nullptr);
  int16_t pcm[kPcmFrameSamples];
  uint8_t coded[kCodedFrameBytes];
  for (size_t at = 0; at + kCodedFrameBytes <= size; at += kCodedFrameBytes) {
    const uint8_t* frame = data + at;
    FUZZ_CHECK(G729aIsErasedFrame(frame) == HasZeroPair(frame));
    FUZZ_CHECK(G729aDecode(decoder, frame, pcm));
    FUZZ_CHECK(G729aEncode(reEncoder, pcm, coded));
  }
  for (size_t at = 0; at + kPcmFrameBytes <= size; at += kPcmFrameBytes) {
    std::memcpy(pcm, data + at, kPcmFrameBytes);
    FUZZ_CHECK(G729aEncode(pcmEncoder, pcm, coded));
  }
  FUZZ_CHECK(G729aReleaseEncoder(pcmEncoder));
  FUZZ_CHECK(G729aReleaseEncoder(reEncoder));
  FUZZ_CHECK(G729aReleaseDecoder(decoder));
  return 0;
}
