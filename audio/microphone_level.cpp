/*
 * Two buffers circulate between the input and OnRecorded, which folds the loudest sample of each
 * into an atomic peak and hands the buffer straight back.
 */
#include "audio/microphone_level.h"

#include <algorithm>
#include <cstdlib>

MicrophoneLevel::MicrophoneLevel(std::unique_ptr<AudioBackend> backend)
    : backend_(std::move(backend)) {
  InputOpenResult opened = backend_->OpenInput(*this);
  if (opened.status != InputOpenStatus::kOpened || opened.input == nullptr) return;
  for (RecordBuffer& buffer : buffers_) {
    if (!opened.input->AddBuffer(buffer)) return;
  }
  // input_ is set only after a successful start, so Recording stays false after any earlier
  // failure.
  if (opened.input->Start()) input_ = std::move(opened.input);
}

MicrophoneLevel::~MicrophoneLevel() {
  input_.reset();
}

void MicrophoneLevel::OnRecorded(AudioInput& input, RecordBuffer& buffer, int recordedBytes) {
  const int samples = std::clamp(recordedBytes / 2, 0, kRecordBufferSamples);
  int loudest = 0;
  for (int i = 0; i < samples; ++i) loudest = std::max(loudest, std::abs(int{buffer.samples[i]}));
  int held = peak_.load(std::memory_order_relaxed);
  // A failed exchange reloads held, so a concurrent reset is retried against.
  while (loudest > held && !peak_.compare_exchange_weak(held, loudest, std::memory_order_acq_rel)) {
  }
  input.AddBuffer(buffer);
}
