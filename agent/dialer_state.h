// DialerState: the session image, the client's half of the call state it shares with the
// soft-switch.
//
// Either side may send a new image (a snapshot of the call state with a sequence number);
// the receiver applies it when it is newer and acknowledges it. Each image goes out three
// times (at once, after 2 s and after 4 s); an acknowledgement cancels the repeats still
// queued. Call control (PlaceCall, Accept, EndCall, Unregister) changes the image here.
//
// The four pure operations are the owner's: SendText queues wrapped bytes on the registration
// channel, CancelRepeats drops queued repeat copies, OnStateChanged reacts to a new state,
// OnCallEnded reports a call's length. The dialer agent derives from this class.
//
// Threads: none of its own; the owner serialises every call (the agent's lock).
// Owns its texts; borrows the clock, the relay values and the key counter.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/clock.h"
#include "foundation/fixed_buffer.h"
#include "provisioning/relay_wrapping.h"

// Call states of the image.
enum ImageState : int32_t {
  kIdle = 0,
  kRegistering = 1,
  kRegistered = 2,
  kUnregistered = 3,
  kCalling = 4,
  kRinging = 5,
  kConnected = 6,
  kCallProgress = 7,
  kIncomingCall = 8,
  kIncomingRinging = 9,
  kIncomingConnected = 10,
};

// The counter carried by key messages: starts at 0 and grows by 20 before each key.
class KeyCounter {
 public:
  uint32_t Next() { return value_.fetch_add(20) + 20; }
  // The one counter of the process, which the dialer uses.
  static KeyCounter& Process();

 private:
  std::atomic<uint32_t> value_{0};
};

class DialerState {
 public:
  DialerState(const MonotonicClock& clock, const RelayValues& relay,
              KeyCounter& keyCounter = KeyCounter::Process());
  virtual ~DialerState() = default;
  DialerState(const DialerState&) = delete;
  DialerState& operator=(const DialerState&) = delete;

  // Milliseconds since the object was made, plus 10000.
  int64_t ClockMs() const { return clock.NowMs() - clockBase + 10000; }
  // The low 32 bits of ClockMs as a signed number, divided by 1000.
  int32_t ClockSeconds() const {
    return static_cast<int32_t>(static_cast<uint32_t>(ClockMs())) / 1000;
  }

  void Reset();
  void SendImage();
  void KeepAlive();
  void Register(uint32_t ticketNumber, const FixedBuffer& ticket, int32_t operatorCode, uint32_t a,
                uint32_t b, const FixedBuffer& deviceId, const FixedBuffer& userName,
                const FixedBuffer& password, const FixedBuffer& callerId);
  // An image or acknowledgement from the soft-switch (the text between the brackets); false
  // when it carries another user key and was dropped.
  bool OnImageMessage(const FixedBuffer& message);

  // Call control. PlaceCall returns whether a call was placed; a connected call is ended
  // first. Unregister ends a call still up before it signs off.
  bool PlaceCall(const FixedBuffer& number);
  void Accept();
  void EndCall();
  bool Unregister();
  // Sends one key message, once, with no repeats.
  void SendKey(uint8_t key);

  int32_t ImageStateValue() const { return imageState; }
  int32_t ImageReasonValue() const { return imageReason; }
  uint32_t Sequence() const { return sequence; }
  uint32_t SessionId() const { return sessionId; }
  uint32_t UserKey() const { return userKey; }
  uint32_t KeepAlivePeriod() const { return keepAlivePeriod; }
  const FixedBuffer& SipText() const { return sipText; }
  const FixedBuffer& RemoteParty() const { return remoteParty; }
  // The length the image reports: the call's end less its start, never negative.
  int32_t CallLength() const;

 protected:
  virtual void SendText(const FixedBuffer& message, bool repeat, int delayMs) = 0;
  virtual void CancelRepeats() = 0;
  virtual void OnStateChanged() = 0;
  virtual void OnCallEnded(int32_t seconds) = 0;

  // Whether PlaceCall would place a call to number in the current state.
  bool WouldPlaceCall(const FixedBuffer& number) const;

  const MonotonicClock& clock;
  const RelayValues& relay;
  KeyCounter& keyCounter;
  int64_t clockBase;
  int32_t imageState = kIdle;
  int32_t imageReason = 0;
  uint32_t keepAlivePeriod = 30;
  int32_t lastSendTime = 0;
  int32_t callStartTime = 0;
  int32_t callEndTime = 0;
  // Holds the registration image, password and all, before it is scrambled.
  FixedBuffer outMessage = FixedBuffer::Secret();
  FixedBuffer sipText;
  int32_t sendCount = 3;
  uint32_t sequence = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t ticketNumber = 0;
  int32_t regOperatorCode = 0;
  uint32_t regValueA = 0;
  uint32_t regValueB = 0;
  FixedBuffer ticket;
  FixedBuffer regDeviceId, regUserName, regCallerId;
  FixedBuffer regPassword = FixedBuffer::Secret();
  FixedBuffer dialledNumber;
  FixedBuffer ackMessage;
  // The first text of the last applied image: the other party's number, where given.
  FixedBuffer remoteParty;
};
