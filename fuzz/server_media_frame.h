// A well-formed media frame as the soft-switch sends it, for the targets that mix valid frames
// into their input: 00 | counter | 00 | L(2) | n | payload | padding | check(2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "agent/media_frames.h"

inline std::string ServerMediaFrame(uint8_t counter, std::string_view payload, uint8_t padding) {
  std::string frame = {'\0',
                       static_cast<char>(counter),
                       '\0',
                       static_cast<char>(payload.size() >> 8),
                       static_cast<char>(payload.size()),
                       static_cast<char>(padding)};
  frame += payload;
  for (int i = 0; i < padding; ++i) frame.push_back(static_cast<char>(padding + i));
  const uint16_t check = MediaCheckValue(padding, static_cast<uint32_t>(payload.size()), counter);
  frame.push_back(static_cast<char>(check >> 8));
  frame.push_back(static_cast<char>(check));
  return frame;
}
