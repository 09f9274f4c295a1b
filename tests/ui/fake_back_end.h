// Test doubles for the main window: an agent that records what the window asks of it and
// answers with lines the test sets, a ring tone that counts, and the back end holding both.
#pragma once

#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_back_end.h"

// Lets a test run the window without a network or a sound device. What the window asks of the
// agent is kept as text in calls, in order, and what it reads back is whatever the test set with
// SetLines and SetConnection. FakeBackEnd owns the operations and the settings, joins the two, and
// makes ring tones that add to counts held by the test. The lists and lines sit behind one mutex,
// so that threads other than the test's may use them.
class FakeOperations : public DialerOperations {
 public:
  void SignIn(const AccountRecord& account) override {
    // Record takes the lock itself, so it has to come before the guard; the mutex is not
    // recursive, and calling it under the guard would deadlock.
    Record("SignIn " + account.userName);
    std::lock_guard guard(lock);
    signedInWith = account;
  }
  bool Stop() override {
    Record("Stop");
    return false;
  }
  void Dial(const std::string& number) override {
    Record("Dial " + number);
    std::lock_guard guard(lock);
    dialled = number;
  }
  void HangUp() override { Record("HangUp"); }
  void AnswerCall() override { Record("AnswerCall"); }
  void RejectCall() override { Record("RejectCall"); }
  void SendDtmf(const std::string& key) override { Record("Dtmf " + key); }
  void SetMuted(bool muted) override { Record(muted ? "Mute" : "Unmute"); }
  void SetSpeakerVolume(int percent) override {
    // The call is recorded as asked and the volume kept within range: 150 gives "Volume 150" and a
    // volume of 100.
    Record("Volume " + std::to_string(percent));
    volume = std::clamp(percent, 0, 100);
  }
  // As the session keeps it: [audio] Volume until the first change.
  int SpeakerVolume() override {
    // Until the first change this reads settings, which must have been set by then; FakeBackEnd
    // does so in its constructor.
    return volume >= 0 ? volume.load() : std::clamp(settings->speakerVolume, 0, 100);
  }
  void SendSms(const std::string& user, const std::string& password, const std::string& sender,
               const std::string& recipients, const std::string& message) override {
    Record("Sms " + user + "," + password + "," + sender + "," + recipients + "," + message);
  }
  std::string IvrNumber() override { return ivr; }
  StatusLines Lines() override {
    std::lock_guard guard(lock);
    // One entry per read, repeats included, so a test can tell which threads asked for the lines.
    readers.push_back(QThread::currentThread());
    return lines;
  }

  // As the agent names it: the caller's number where the lines give one, else the one dialled.
  std::string CallNumber() override {
    std::lock_guard guard(lock);
    return lines.callNumber.empty() ? dialled : lines.callNumber;
  }

  ConnectionReport Connection() override {
    std::lock_guard guard(lock);
    return connection;
  }
  void SetConnection(const ConnectionReport& next) {
    std::lock_guard guard(lock);
    connection = next;
  }

  // Replaces all the lines at once and tells nobody; the caller raises StatusChanged itself.
  void SetLines(const StatusLines& next) {
    std::lock_guard guard(lock);
    lines = next;
  }
  // Returns a copy, so a test can compare it while other calls are still being recorded.
  std::vector<std::string> Calls() {
    std::lock_guard guard(lock);
    return calls;
  }
  void ClearCalls() {
    std::lock_guard guard(lock);
    calls.clear();
  }
  std::vector<QThread*> Readers() {
    std::lock_guard guard(lock);
    return readers;
  }

  std::string ivr = "7777";
  AccountRecord signedInWith;
  // -1 means no volume has been set yet.
  std::atomic<int> volume{-1};
  const DialerSettings* settings = nullptr;

 private:
  void Record(std::string call) {
    std::lock_guard guard(lock);
    calls.push_back(std::move(call));
  }
  std::mutex lock;
  StatusLines lines;
  std::string dialled;
  ConnectionReport connection;
  std::vector<std::string> calls;
  std::vector<QThread*> readers;
};

// Kept apart from the ring tones so that the counts outlast each player and add up over several.
struct RingCounts {
  int made = 0;
  int playing = 0;
  int stopped = 0;
};

class FakeRingTone : public RingTonePlayer {
 public:
  explicit FakeRingTone(RingCounts& counts) : counts_(counts) { ++counts_.made; }
  void Play() override { ++counts_.playing; }
  void Stop() override {
    // Counts a stop only when a play is still unmatched: Play, Stop, Stop leaves stopped at 1.
    if (counts_.playing > counts_.stopped) ++counts_.stopped;
  }

 private:
  RingCounts& counts_;
};

class FakeBackEnd : public WindowBackEnd {
 public:
  FakeBackEnd(DialerAgentUserInterface& ui, const MessageSink& showMessage, RingCounts& rings)
      : ui_(ui), showMessage_(showMessage), rings_(rings) {
    // Comes before StatusChanged, so a listener that asks for the volume finds the settings.
    operations.settings = &settings;
    // The agent raises StatusChanged while it is being made.
    operations.SetLines({.status = "Uninitialized"});
    // Runs inside the constructor, so a listener cannot yet reach this object through a pointer
    // its maker stores afterwards.
    ui_.StatusChanged();
    settings.smsServiceUser = "smsuser";
    settings.smsServicePassword = "smspw";
    settings.smsSenderNumber = "100";
  }
  bool Start() override { return startResult; }
  // The session's tick: served every 50 ms, as while anything is under way.
  int64_t ServeTick() override {
    ++ticks;
    return 50;
  }
  int TickWakeFd() const override { return -1; }
  void Stop() override { ++stops; }
  void SetReconnect(std::function<void()> signIn) override { reconnect = std::move(signIn); }
  bool WatchesNetwork() const override { return false; }
  void NetworkChanged() override { ++networkChanges; }
  DialerOperations& Operations() override { return operations; }
  const DialerSettings& Settings() const override { return settings; }
  std::unique_ptr<RingTonePlayer> MakeRingTone() override {
    return std::make_unique<FakeRingTone>(rings_);
  }

  std::unique_ptr<AudioDialogDevices> AudioDevices() override {
    // Without a factory from the test there are no devices, and the result is null.
    return makeAudioDevices ? makeAudioDevices() : nullptr;
  }
  void UseAudioDevices(const DialerSettings& chosen) override {
    // Takes over the three device choices alone; the other settings keep their values.
    settings.audioInput = chosen.audioInput;
    settings.audioOutput = chosen.audioOutput;
    settings.audioRing = chosen.audioRing;
    ++audioDeviceChanges;
  }

  DialerAgentUserInterface& Ui() { return ui_; }
  const MessageSink& Sink() { return showMessage_; }

  FakeOperations operations;
  DialerSettings settings;
  bool startResult = true;
  std::atomic<int> ticks{0};
  int stops = 0;
  int networkChanges = 0;
  int audioDeviceChanges = 0;
  std::function<std::unique_ptr<AudioDialogDevices>()> makeAudioDevices;
  std::function<void()> reconnect;

 private:
  DialerAgentUserInterface& ui_;
  MessageSink showMessage_;
  RingCounts& rings_;
};
