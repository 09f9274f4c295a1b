#include "session/dialer_session.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include "agent/status_texts.h"
#include "audio/audio_backends.h"
#include "foundation/core_log.h"
#include "session/session_phase.h"

namespace {

std::unique_ptr<AudioBackend> BackendFor(const DialerSettings& settings,
                                         const DialerSession::MessageSink& showMessage) {
  std::optional<DeviceChoice> device = ParseDeviceChoice(settings.audioDevice);
  if (!device) {
    showMessage("unknown audio device setting: " + settings.audioDevice);
    device = DeviceChoice{};
  }
  return MakeAudioBackend(
      *device,
      SoundCardDevices{settings.audioInput, settings.audioOutput, SoundRole::kCall,
                       settings.AudioProcessingOn(settings.echoCancel)},
      showMessage);
}

VoiceProcessingOptions VoiceProcessingOf(const DialerSettings& settings) {
  return {settings.AudioProcessingOn(settings.echoCancel),
          settings.AudioProcessingOn(settings.noiseSuppression),
          settings.AudioProcessingOn(settings.autoGain)};
}

// The longest a call's tick waits for its bundle.
constexpr int64_t kLongestVoiceWaitMs = 500;

// How long Stop lets the poller send the sign-off image before its thread ends.
constexpr auto kSignOffAllowance = std::chrono::milliseconds(200);

}  // namespace

SessionSettings LoadSessionSettings(const std::filesystem::path& dataFolder,
                                    const std::string& audioOverride) {
  SessionSettings loaded;
  SettingsLoad load = loaded.settings.Load(dataFolder);
  loaded.message = std::move(load.message);
  loaded.warnings = std::move(load.warnings);
  // Applied after Load, so a given override wins over the stored setting.
  if (!audioOverride.empty()) loaded.settings.audioDevice = audioOverride;
  return loaded;
}

class DialerSession::TickWakingUi final : public DialerAgentUserInterface {
 public:
  TickWakingUi(DialerAgentUserInterface& ui, DialerSession& session) : ui_(ui), session_(session) {}
  void OnDialerAgentError(int32_t a, int32_t b, int32_t c, int32_t d) override {
    ui_.OnDialerAgentError(a, b, c, d);
  }
  void StatusChanged() override {
    session_.WakeTick();
    ui_.StatusChanged();
  }
  void IncomingCall() override {
    session_.WakeTick();
    ui_.IncomingCall();
  }
  void SettingsResult(int32_t a, int32_t b, int32_t c, int32_t d) override {
    session_.WakeTick();
    ui_.SettingsResult(a, b, c, d);
  }
  void CallFinished(int32_t seconds) override {
    session_.WakeTick();
    ui_.CallFinished(seconds);
  }
  void TransportReady() override {
    session_.WakeTick();
    ui_.TransportReady();
  }
  bool ChatAllowed() override { return ui_.ChatAllowed(); }
  void ShowMessage(FixedBuffer caption, FixedBuffer text, int32_t a, int32_t b) override {
    ui_.ShowMessage(std::move(caption), std::move(text), a, b);
  }
  void AudioStatusText(std::string text) override { ui_.AudioStatusText(std::move(text)); }
  void ShowUserName(int32_t value) override { ui_.ShowUserName(value); }
  void ShowUserNote(const char* note) override { ui_.ShowUserNote(note); }
  void ClearChatView(int32_t value) override { ui_.ClearChatView(value); }
  void ChatHistoryLine(ChatHistoryRecord record) override { ui_.ChatHistoryLine(record); }
  void BuddyList(const BuddyRecord* buddies, int32_t count) override {
    ui_.BuddyList(buddies, count);
  }
  void ChatServer(const char* host, int32_t port) override { ui_.ChatServer(host, port); }
  void ChatLine(const char* line) override { ui_.ChatLine(line); }
  void ChatSignOff() override { ui_.ChatSignOff(); }

 private:
  DialerAgentUserInterface& ui_;
  DialerSession& session_;
};

DialerSession::DialerSession(const DialerSettings& settings, DialerAgentUserInterface& ui,
                             MessageSink showMessage)
    : settings_(settings),
      showMessage_(showMessage),
      relay_(BufferOf(settings_.relayPrefixSource)),
      audio_(BackendFor(settings_, showMessage), showMessage),
      poller_(clock_, resolver_, showMessage),
      wakingUi_(std::make_unique<TickWakingUi>(ui, *this)),
      agent_(wakingUi_.get(), &audio_, FixedBuffer(kCallStateTexts), FixedBuffer(kCallEndTexts),
             FixedBuffer(kSessionStateTexts), FixedBuffer(kSessionErrorTexts),
             FixedBuffer(kBalanceLabel), FixedBuffer(kDurationLabel),
             DialerAgentContext{clock_, relay_, resolver_, BufferOf(settings_.portalHost),
                                BufferOf(settings_.portalKey), BufferOf(settings_.smsServiceHost)}),
      watch_(
          agent_, watchClock_,
          [this] {
            if (reconnect_) reconnect_();
          },
          [&ui] { ui.StatusChanged(); }, settings_.ReconnectEnabled()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  agent_.SetPoller(&poller_);
  poller_.SetListener(&agent_);
  audio_.SetSpeakerVolume(settings_.speakerVolume);
  audio_.SetVoiceProcessing(VoiceProcessingOf(settings_));
}

void DialerSession::WakeTick() {
  if (servingThread_.load() == std::this_thread::get_id()) return;
  if (wakePending_.exchange(true)) return;
  const uint64_t one = 1;
  while (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

int64_t DialerSession::ServeTick() {
  const int64_t now = clock_.NowMs();
  // Drained first, then the flag cleared: a wake-up that comes between the two wrote nothing
  // but made its change before this tick looks at the agent below.
  uint64_t count = 0;
  ssize_t drained = -1;
  while (wakeFd_ >= 0 && (drained = read(wakeFd_, &count, sizeof count)) < 0 && errno == EINTR) {
  }
  const bool woken = drained > 0;
  wakePending_.store(false);
  const auto resting = [this] {
    const DialerAgent::Health health = agent_.SessionHealth();
    return PhaseOf(health.connectionState, health.callState).resting && watch_.StatusText().empty();
  };
  if (resting()) {
    // A change the agent reported may be one the watch looks for.
    if (woken) nextTickMs_ = now;
    rested_ = true;
  } else if (rested_) {
    // From rest the pace of a session under way starts at once.
    nextTickMs_ = now;
    rested_ = false;
  }
  if (now >= nextTickMs_) {
    servingThread_.store(std::this_thread::get_id());
    agent_.Tick();
    watch_.Tick();
    servingThread_.store(std::thread::id());
    rested_ = resting();
    if (rested_) {
      const int64_t agentDue = agent_.RestingTickDueInMs();
      const int64_t watchDue = watch_.RestingDueInMs();
      int64_t due = agentDue < 0   ? watchDue
                    : watchDue < 0 ? agentDue
                                   : std::min(agentDue, watchDue);
      nextTickMs_ = due < 0 ? std::numeric_limits<int64_t>::max() : now + std::max<int64_t>(due, 1);
      CORVANE_LOG(kSession, kDebug, "tick: at rest, next in %lld ms", static_cast<long long>(due));
    } else {
      // A call's voice is taken on the ticks of its period: right after a bundle has gone, the
      // ticks that could not find the next one yet are skipped, so the tick wakes about once a
      // bundle; a tick that found none (the recorder hands its voice on in blocks) looks again
      // on the next one, as every tick did, so the bundles go out when they always did.
      const int64_t voiceDue = agent_.VoiceDueInMs();
      const int64_t periods =
          voiceDue < 2 * kTickPeriodMs
              ? 1
              : std::min<int64_t>((voiceDue + kTickPeriodMs - 1) / kTickPeriodMs,
                                  kLongestVoiceWaitMs / kTickPeriodMs);
      nextTickMs_ = now + periods * kTickPeriodMs;
    }
  }
  if (nextTickMs_ == std::numeric_limits<int64_t>::max()) return -1;
  return std::max<int64_t>(nextTickMs_ - now, 0);
}

bool DialerSession::NetworkChanged() {
  const bool scheduled = watch_.NetworkChanged();
  WakeTick();
  return scheduled;
}

DialerSession::~DialerSession() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool DialerSession::Start() {
  if (running_) return true;
  if (!poller_.Start()) {
    CORVANE_LOG(kSession, kError, "the socket poller cannot start");
    return false;
  }
  audio_.Start();
  running_ = true;
  CORVANE_LOG(kSession, kInfo, "started: audio %s, portal %s", settings_.audioDevice.c_str(),
              settings_.portalHost.c_str());
  return true;
}

void DialerSession::UseAudioDevices(const DialerSettings& chosen) {
  settings_.audioInput = chosen.audioInput;
  settings_.audioOutput = chosen.audioOutput;
  settings_.audioRing = chosen.audioRing;
  settings_.echoCancel = chosen.echoCancel;
  settings_.noiseSuppression = chosen.noiseSuppression;
  settings_.autoGain = chosen.autoGain;
  const bool otherKind = chosen.audioDevice != settings_.audioDevice;
  settings_.audioDevice = chosen.audioDevice;
  // Taken by the back end opened next.
  audio_.SetVoiceProcessing(VoiceProcessingOf(settings_));
  // Other back ends take no device names; a file back end would start its recording again, so
  // it is replaced only when it is newly chosen.
  const std::optional<DeviceChoice> device = ParseDeviceChoice(settings_.audioDevice);
  if (otherKind || (device && device->kind == DeviceChoice::Kind::kSoundCard)) {
    audio_.ReplaceBackend(BackendFor(settings_, showMessage_));
  }
}

void DialerSession::Stop() {
  if (!running_) return;
  running_ = false;
  CORVANE_LOG(kSession, kInfo, "stopping");
  if (agent_.Stop()) std::this_thread::sleep_for(kSignOffAllowance);
  poller_.StopAndWait();
  audio_.Stop();
}
