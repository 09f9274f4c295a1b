// The adapter over bcg729, the codec core. bcg729 already packs and unpacks the standard's bit
// order and checks the pitch parity of P1 against P0 inside its decoder, so this file only adds
// the erasure rule and the object handling.
#include "audio/g729a.h"

#include <new>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

struct G729aEncoder {
  bcg729EncoderChannelContextStruct* core;
};

struct G729aDecoder {
  bcg729DecoderChannelContextStruct* core;
};

namespace {

constexpr uint8_t kVoiceActivityDetectionOff = 0;

}  // namespace

G729aEncoder* G729aCreateEncoder() {
  bcg729EncoderChannelContextStruct* core = initBcg729EncoderChannel(kVoiceActivityDetectionOff);
  if (core == nullptr) return nullptr;
  auto* encoder = new (std::nothrow) G729aEncoder{core};
  if (encoder == nullptr) closeBcg729EncoderChannel(core);
  return encoder;
}

bool G729aEncode(G729aEncoder* encoder, const int16_t* pcm, uint8_t* coded) {
  if (encoder == nullptr) return false;
  uint8_t length = 0;
  bcg729Encoder(encoder->core, pcm, coded, &length);
  return length == kCodedFrameBytes;
}

bool G729aReleaseEncoder(G729aEncoder* encoder) {
  if (encoder == nullptr) return false;
  closeBcg729EncoderChannel(encoder->core);
  delete encoder;
  return true;
}

G729aDecoder* G729aCreateDecoder() {
  bcg729DecoderChannelContextStruct* core = initBcg729DecoderChannel();
  if (core == nullptr) return nullptr;
  auto* decoder = new (std::nothrow) G729aDecoder{core};
  if (decoder == nullptr) closeBcg729DecoderChannel(core);
  return decoder;
}

bool G729aDecode(G729aDecoder* decoder, const uint8_t* coded, int16_t* pcm) {
  if (decoder == nullptr) return false;
  const uint8_t erased = G729aIsErasedFrame(coded) ? 1 : 0;
  bcg729Decoder(decoder->core, coded, kCodedFrameBytes, erased, /*SIDFrameFlag=*/0,
                /*rfc3389PayloadFlag=*/0, pcm);
  return true;
}

bool G729aReleaseDecoder(G729aDecoder* decoder) {
  if (decoder == nullptr) return false;
  closeBcg729DecoderChannel(decoder->core);
  delete decoder;
  return true;
}

bool G729aIsErasedFrame(const uint8_t* coded) {
  for (int i = 0; i < kCodedFrameBytes; i += 2) {
    if (coded[i] == 0 && coded[i + 1] == 0) return true;
  }
  return false;
}
