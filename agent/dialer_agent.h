// DialerAgent: the session engine of the dialer.
//
//   Start ─▶ Starting ─(poller ready)─▶ TransportReady ─(tick)─▶ FetchingSettings
//         ─(settings valid, ticket requests on every channel)─▶ AwaitingTicket
//         ─(first ticket)─▶ Online: register, keep alive, channel test, balance, calls
//   failures and cancellation ─▶ Offline, with connectionStatus telling why
//
// It owns the session image (its base DialerState) and is the poller's listener: everything
// the poller delivers arrives here and is dispatched to the settings reply, the account
// services, the text messages and the media frames. It reports to a front end only through
// DialerAgentUserInterface and composes the status lines on request.
//
// Threads: two enter it — the front end's thread (Start, Stop, HangUp, call operations, Tick,
// the getters, SendSmsViaWebService) and the poller's thread (the three listener calls). Every
// entry point holds one recursive agent lock, and the callbacks to ui are made under it; the
// agent takes the poller's queue lock only after its own. The session image is a private base:
// outside the agent it is seen only through locked copies (SessionImage). The one wait on the
// network, resolving the relays' names, runs without the lock.
//
// Ownership: borrows ui, the voice engine (may be null: no audio), the poller, the clock, the
// relay values and the resolver; all must outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "agent/dialer_agent_ui.h"
#include "agent/dialer_state.h"
#include "agent/relay_stream.h"
#include "foundation/fixed_buffer.h"
#include "foundation/poller_interfaces.h"
#include "foundation/url.h"
#include "foundation/voice_engine.h"
#include "provisioning/channel_selection.h"
#include "provisioning/portal_settings.h"

enum ConnectionState : int32_t {
  kOffline = 0,
  kStarting = 1,
  kTransportReady = 2,
  kFetchingSettings = 3,
  kAwaitingTicket = 5,
  kOnline = 6,
};

// Connection ids of the web requests.
inline constexpr int kPortalConnection = 128;
inline constexpr int kBalanceConnection = 129;
inline constexpr int kUnusedWebConnection = 130;
inline constexpr int kSmsConnection = 131;

// What the agent is given besides its callbacks: the clock, the process's relay values, the
// resolver for relay names, and the dialer's settings for the web services.
struct DialerAgentContext {
  const MonotonicClock& clock;
  RelayValues& relay;
  const HostResolver& resolver;
  FixedBuffer portalHost;
  FixedBuffer portalKey;
  FixedBuffer smsServiceHost;
};

// A copy of the session image's values, taken under the agent's lock.
struct SessionImageView {
  int32_t state = kIdle;
  int32_t reason = 0;
  uint32_t sequence = 0;
  uint32_t sessionId = 0;
  uint32_t userKey = 0;
  uint32_t keepAlivePeriod = 0;
  FixedBuffer sipText;
  FixedBuffer remoteParty;
};

// What the agent knows of its connection, copied under its lock; -1 where a time is not known
// (yet). Channel ids as channel_selection.h numbers them; -1 for none.
struct ConnectionReport {
  int32_t connectionState = kOffline;
  int64_t portalAnswerMs = -1;       // the last settings fetch: request to whole reply
  int32_t bundleSize = 0;            // bytes of voice in each media frame sent; 0: no settings
  int32_t registrationChannel = -1;  // the channel whose ticket came first
  int64_t registrationMs = -1;       // ticket requests out to that ticket
  int32_t channelTestState = 0;      // ChannelTestState
  int32_t mediaChannel = -1;         // the test channel that won, when the test succeeded
  int64_t channelTestMs = -1;        // test messages out to the first confirmation
  uint32_t keepAlivePeriodSeconds = 0;
  int64_t sinceLastAcknowledgementMs = -1;  // since the soft-switch last answered an image
  // The call under way (or the last one): 10-byte frames sent and received, and received
  // frames of ten zero bytes, which the decoder takes for lost ones.
  uint32_t framesSent = 0;
  uint32_t framesReceived = 0;
  uint32_t erasedFramesReceived = 0;
  // Received frames waiting in the audio engine to be played (10 ms each), read as the report
  // is made.
  int32_t receiveQueueFrames = 0;
  // How the playout follows the far end's clock: the drift measured and the 10 ms frames
  // dropped or repeated to keep the receive queue where the call began.
  PlayoutReport playout;
};

// Every status line and the call's numbers, copied under one hold of the agent's lock, so that
// one refresh of a front end never mixes two states.
struct AgentLines {
  FixedBuffer title;
  FixedBuffer footer;
  FixedBuffer status;  // with its '#' markers
  FixedBuffer error;
  FixedBuffer balance;
  FixedBuffer duration;
  FixedBuffer remoteParty;
  FixedBuffer callNumber;
  bool callButtonEnd = false;  // CallButtonMode is "end"
  bool muted = false;
  int32_t connectionState = kOffline;
  int32_t callState = kIdle;
  uint32_t balanceReplies = 0;
  // How far the agent's clock is into its present second: the duration line turns when it
  // reaches 1000.
  int32_t msIntoSecond = 0;
};

// The tick's period while anything is under way: the pace of outgoing voice bundles.
inline constexpr int64_t kTickPeriodMs = 50;

// A settings fetch that has no whole reply this long after its request is given up.
inline constexpr uint32_t kPortalReplyTimeoutMs = 10000;
// The pause before the first fetch again after an unusable reply (one that brought bytes); it
// doubles with each retry, up to kLongestPortalRetryPauseMs, and never reaches past the end of
// the attempt's kPortalReplyTimeoutMs, so seven attempts still end within seven times that.
inline constexpr uint32_t kFirstPortalRetryPauseMs = 500;
inline constexpr uint32_t kLongestPortalRetryPauseMs = 2000;

// The voice bundle the audio engine is given for an RTPBUNDLE value: 0 (absent) keeps the
// engine's 200 bytes; any other value is brought into the bundles that keep up with the
// microphone and fit a media frame, a whole number of frame pairs (see the definition).
int32_t VoiceBundleSize(int32_t configured);

class DialerAgent : private DialerState, public WPollerListener {
 public:
  DialerAgent(DialerAgentUserInterface* ui, VoiceEngine* audio, const FixedBuffer& callStateTexts,
              const FixedBuffer& callEndTexts, const FixedBuffer& sessionStateTexts,
              const FixedBuffer& sessionErrorTexts, const FixedBuffer& balanceLabel,
              const FixedBuffer& durationLabel, DialerAgentContext context,
              KeyCounter& keyCounter = KeyCounter::Process());

  void SetPoller(PollerQueue* poller);

  void Start(int32_t operatorCode, const FixedBuffer& userName, const FixedBuffer& password,
             const FixedBuffer& callerId, const FixedBuffer& fallbackBalanceUrl, uint32_t relayIp,
             int32_t relayPort, const FixedBuffer& deviceId);
  bool Stop();
  void HangUp();
  void Dial(const FixedBuffer& number);
  void AnswerCall();
  void RejectCall();
  void SendDtmf(const char* key);
  // While muted the call sends coded silence in place of the microphone's frames (the engine's
  // bundles are still taken, so its queue drains); each call starts unmuted.
  void SetMuted(bool muted);
  bool IsMuted() const;
  void Tick();
  // While the session rests (registered and idle), how long the tick may wait before it has
  // work: the keep-alive's next image or the channel test's deadline; -1 when nothing waits on
  // the clock (signed out). A session under way ticks every kTickPeriodMs.
  int64_t RestingTickDueInMs() const;
  // While a call carries voice, how long until the audio engine holds the next whole bundle to
  // send; -1 when no voice flows or the engine cannot tell.
  int64_t VoiceDueInMs() const;
  // Sends an SMS through the web service whenever its host is set, signed in or not, and leaves
  // the session as it is. What refuses it (no host, a host with a control character, a request
  // too long) and the service's verdict reach the user through ShowMessage.
  void SendSmsViaWebService(const FixedBuffer& user, const FixedBuffer& password,
                            const FixedBuffer& sender, const FixedBuffer& recipients,
                            const FixedBuffer& text);

  // The status lines.
  FixedBuffer TitleText() const;
  FixedBuffer FooterText() const;
  FixedBuffer StatusLineText() const;
  FixedBuffer ErrorLineText() const;
  FixedBuffer BalanceLineText() const;
  FixedBuffer DurationLineText() const;
  FixedBuffer CallButtonMode() const;

  int32_t ConnectionStateValue() const;
  int32_t CallStateValue() const;
  // The number of the call under way or last ended: the caller's for an incoming call, else
  // the one dialled. Read from CallFinished it names the call that has just ended.
  FixedBuffer CallNumberText() const;
  AgentLines Lines() const;
  int32_t ConnectionStatusValue() const;
  FixedBuffer IvrNumber() const;
  bool MediaActive() const;
  SessionImageView SessionImage() const;
  ConnectionReport Connection() const;
  // The few numbers that tell whether the session lives, read under one lock and copying no
  // text, for a watch that asks on every tick.
  struct Health {
    int32_t connectionState = kOffline;
    int32_t connectionStatus = 0;
    int32_t callState = kIdle;
    uint32_t keepAlivePeriod = 0;
    int64_t silenceMs = 0;
  };
  Health SessionHealth() const;
  // Ends the call that is up as a hang-up does, for a soft-switch that stopped answering: the
  // error line then reads "No reply from SIP Switch".
  void EndSilentCall();
  // Sends an image of the session's present state at once, as the keep-alive does when its
  // period is up, so that a soft-switch that still answers acknowledges it.
  void SendKeepAliveNow();

  // The poller's listener.
  void OnPollerReady(bool ok, int value) override;
  void OnConnectionClosed(int id, uint32_t request) override;
  void OnConnectionFailed(int id, uint32_t request) override;
  void OnData(int id, const FixedBuffer& data, int length, uint32_t request) override;

 protected:
  void SendText(const FixedBuffer& message, bool repeat, int delayMs) override;
  void CancelRepeats() override;
  void OnStateChanged() override;
  void OnCallEnded(int32_t seconds) override;

 private:
  void SetConnectionState(int32_t state, int32_t status);
  void BeginSession();
  void FetchPortalSettings(int32_t attempt, uint32_t delayMs);
  // Applies a read settings reply with the relays' resolved addresses: -1 unusable, 0 refused,
  // 1 applied.
  int32_t ParsePortalReply(const PortalSettings& s, const std::array<uint32_t, 3>& relayAddresses);
  void OnConnectionEnded(int id, uint32_t request, bool closedInOrder);
  void OnPortalData(std::unique_lock<std::recursive_mutex>& guard, const FixedBuffer& chunk,
                    int length);
  void OnPortalReplyEnded(std::unique_lock<std::recursive_mutex>& guard, bool closedInOrder);
  void OnPortalReplyUnusable();
  // A number for the next web request; never 0, which names no web request.
  uint32_t NextWebRequest();
  // False for a call about a web request that is not the latest of its id: its connection was
  // given up, and a newer request may be on its way on the same id.
  bool IsLatestWebRequest(int id, uint32_t request) const;
  void AbandonPortalReply();
  void AcceptSettingsReply();
  void OnServerMessage(const FixedBuffer& message, int channel);
  void StartChannelTest();
  void FetchBalance();
  void OnBalanceReply(const FixedBuffer& chunk);
  bool CountBalanceReply();  // true the first time for the reply under way
  void OnSmsReply(const FixedBuffer& chunk);
  void OnRelayData(int id, const uint8_t* bytes, int length);
  void OnRelayChunk(int id, const FixedBuffer& chunk);
  void SendVoice(const FixedBuffer& payload);
  void SendPrimingVoice();
  void BeginCallMedia();
  void ReworkCallerId();
  uint32_t NowMs() const { return static_cast<uint32_t>(ClockMs()); }

  mutable std::recursive_mutex agentLock;
  DialerAgentContext context;

  DialerAgentUserInterface* ui;
  PollerQueue* poller = nullptr;
  VoiceEngine* audio;
  bool primeVoicePending = false;
  bool muted = false;
  ChannelSelection channels;
  int32_t operatorCode = 2010;
  int32_t connectionState = kOffline;
  int32_t connectionStateTime = 0;
  int32_t connectionStatus = 0;
  int32_t connectionStatusTime = 0;
  bool awaitingFirstVoice = false;
  int32_t previousImageState = 0;
  FixedBuffer balanceText;
  FixedBuffer balanceReply;          // the chunks of the balance reply under way, joined
  int64_t balanceReplyBytes = 0;     // all its bytes so far, kept or not
  bool balanceReplyCounted = false;  // whole, and counted in balanceReplies
  uint32_t balanceReplies = 0;
  FixedBuffer voiceOut;
  FixedBuffer balanceLabel, durationLabel;
  FixedBuffer callerId;
  FixedBuffer deviceId;
  int32_t bundleSize = 0;
  int32_t paddingModulus = 0;
  FixedBuffer userName;
  FixedBuffer password = FixedBuffer::Secret();
  FixedBuffer balanceUrl;
  FixedBuffer fallbackBalanceUrl;
  uint32_t relayIp = 0;
  int32_t relayPort = 0;
  int32_t pinType = -1;
  FixedBuffer dialerName, footerText, customMessage;
  FixedBuffer portalReply;
  FixedBuffer voiceFrameOut;
  FixedBuffer voiceIn;
  FixedBuffer callStateTexts, callEndTexts, sessionStateTexts, sessionErrorTexts;
  uint32_t voiceFrameCounter = 0;
  int32_t portalAttempt = 0;
  FixedBuffer ivrNumber;
  FixedBuffer balancePrefix, balanceSuffix;
  bool useUserAsPhone = false;
  // The keep-alive period a registered session uses: the operator's PINGTIME when its last
  // settings reply named one (it outlives the reset that follows the ticket), else 30 s.
  uint32_t configuredKeepAlivePeriod = 30;
  // How many bytes of the settings reply came (portalReply keeps the first MaxLength of them,
  // the rest are dropped), and when the fetch must have ended.
  int64_t portalReplyLength = 0;
  uint32_t portalDeadline = 0;
  // The numbers of the latest web request of each id (0: none yet). A sign-in or its
  // cancellation numbers the portal's afresh too, so that a reply read without the lock is
  // applied only while its fetch is still the latest.
  uint32_t lastWebRequest = 0;
  uint32_t portalRequest = 0;
  uint32_t balanceRequest = 0;
  uint32_t smsRequest = 0;
  // The bytes of each relay's TCP channel that do not make a whole message yet.
  std::array<RelayStream, 3> tcpStreams;
  int64_t lastHeardMs = 0;
  // When the sign-in under way began, for the log; -1 once it has been told.
  int64_t signInStartMs = -1;
  // What Connection reports.
  void CountReceivedFrames(const FixedBuffer& blocks);
  int64_t portalStartMs = -1;
  int64_t portalAnswerMs = -1;
  int64_t registrationStartMs = -1;
  int64_t registrationMs = -1;
  int64_t channelTestStartMs = -1;
  int64_t channelTestMs = -1;
  int64_t lastAcknowledgementMs = -1;
  uint32_t framesSent = 0;
  uint32_t framesReceived = 0;
  uint32_t erasedFramesReceived = 0;

  // The SMS request under way: its reply so far, and whether the user still awaits a verdict
  // (sent, refused, or no answer once its connection closes).
  void OnSmsConnectionClosed(bool closedInOrder);
  // A restart of the poller drops the SMS request under way; the user hears it had no answer.
  void AbandonSmsRequest();
  FixedBuffer smsReply;
  bool smsAwaitingVerdict = false;
};
