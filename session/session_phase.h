// The one rule of what the session allows: where a call stands, whether the front end may rest,
// and which operation can work in which phase, read from the agent's connection state and the
// session image's call state. The window and the console both ask it; the console's refusals
// are its texts.
//
// Pure: states in, values out. Threads: any.
#pragma once

#include <cstdint>
#include <string>

// Where the call stands as the front ends see it.
enum class CallPhase {
  kIdle,     // no call: registered or not
  kCalling,  // dialled, not answered yet
  kOffered,  // an incoming call waits for an answer
  kUp,       // connected, either way
};

struct SessionPhase {
  CallPhase call = CallPhase::kIdle;
  bool registered = false;  // the soft-switch took the registration
  bool offered = false;     // an incoming call waits for an answer
  // Nothing is under way: signed in and idle, or signed out, with no voice flowing; the
  // session's tick then runs only for what falls due.
  bool resting = true;
};

SessionPhase PhaseOf(int32_t connectionState, int32_t callState);

// The operations whose use depends on the phase; every other one works in any phase.
enum class PhaseOperation { kDial, kIvr, kDtmf, kMute, kAnswer, kReject };

// Why operation cannot work in these states, as the user reads it (without the command's own
// name); empty when it can. Dial and ivr need a registered session (or a call of one's own to
// redial), dtmf a connected call, mute a call of one's own under way (dialled, ringing or
// connected), answer and reject an offered call.
std::string PhaseRefusal(PhaseOperation operation, int32_t connectionState, int32_t callState);
