// The G.729 Annex A decoder fed arbitrary coded frames, as received voice may hold anything:
// every frame decodes, erased or not, and the erasure rule is exactly the one documented.
#include <cstdint>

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
  FUZZ_CHECK(decoder != nullptr);
  int16_t pcm[kPcmFrameSamples];
  for (size_t at = 0; at + kCodedFrameBytes <= size; at += kCodedFrameBytes) {
    const uint8_t* coded = data + at;
    FUZZ_CHECK(G729aIsErasedFrame(coded) == HasZeroPair(coded));
    FUZZ_CHECK(G729aDecode(decoder, coded, pcm));
  }
  FUZZ_CHECK(G729aReleaseDecoder(decoder));
  return 0;
}
