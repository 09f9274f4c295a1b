/*
 * Runs a phone client's session with its operator: it fetches the settings over HTTP, asks three
 * relays for a ticket, registers through the relay whose ticket comes first, and then carries
 * calls, voice, the balance and SMS. Work goes out as posts to the poller, and results come back
 * through OnPollerReady, OnData and the connection events, while Tick starts the settings fetch,
 * watches the deadlines and sends microphone voice. connectionState says how far the sign-in has
 * come and imageState, kept with the DialerState base, how far the call has; most handlers check
 * one or both before they act. Both are guarded by agentLock, a recursive mutex, so locked methods
 * may call each other.
 */
#include "agent/dialer_agent.h"

#include <algorithm>
#include <iterator>

#include "agent/media_frames.h"
#include "agent/messages.h"
#include "agent/silence_frame.h"
#include "foundation/core_log.h"
#include "foundation/token_readers.h"
#include "provisioning/account_services.h"
#include "provisioning/portal_settings.h"

namespace {

const char* ConnectionStateName(int32_t state) {
  switch (state) {
    case kOffline:
      return "Offline";
    case kStarting:
      return "Starting";
    case kTransportReady:
      return "TransportReady";
    case kFetchingSettings:
      return "FetchingSettings";
    case kAwaitingTicket:
      return "AwaitingTicket";
    case kOnline:
      return "Online";
    default:
      return "unknown";
  }
}

// The state itself is the index, so the names must stand in the order of the state values.
// Anything outside 0 to 10 reads as "unknown".
const char* CallStateName(int32_t state) {
  constexpr const char* kNames[] = {
      "Idle",      "Registering",  "Registered",   "Unregistered",    "Calling",          "Ringing",
      "Connected", "CallProgress", "IncomingCall", "IncomingRinging", "IncomingConnected"};
  return state >= 0 && state < static_cast<int32_t>(std::size(kNames)) ? kNames[state] : "unknown";
}

// The text of a status or reason code in one of the agent's text tables, for the log.
FixedBuffer StatusReason(const FixedBuffer& table, int index) {
  FixedBuffer out;
  TextField(out, table, index);
  return out;
}

// A relay channel as the log names it: its relay and its kind.
const char* ChannelKind(int channel) {
  // Channel ids come in blocks of 16 for each relay: the quotient is the relay, the remainder the
  // kind. Channel 35 is 2 * 16 + 3, the TCP channel of relay 2.
  switch (channel % 16) {
    case 1:
      return "UDP";
    case 2:
      return "UDP test";
    case 3:
      return "TCP";
    default:
      return "other";
  }
}

constexpr int kFirstSendTag = 0;
// Repeats have a tag of their own so that CancelRepeats can drop them from the queue by tag
// without touching first sends.
constexpr int kRepeatTag = 1;
constexpr int kPortalTag = 2;
constexpr int kBalanceTag = 5;
constexpr int kMediaTag = 6;
constexpr int kSmsTag = 7;
// Counts the fetches after the first one: attempts run from 0 to 6, seven in all.
constexpr int kPortalRetries = 6;
// In seconds; stands in when the operator's settings give no ping time.
constexpr uint32_t kDefaultKeepAlivePeriod = 30;

void Reserved(FixedBuffer& buffer, int capacity) {
  buffer.SetLength(capacity);
  buffer.SetLength(0);
}

bool StartsWith(const FixedBuffer& text, const char* prefix) {
  return text.Find(prefix) == 0;
}

// The signed difference keeps the order right when the 32-bit clock wraps. With nowMs 0xFFFFFFF0
// and a deadline of 0x10 the difference is -32, so the deadline is still ahead, where a plain
// comparison would call it passed. This holds while the two lie less than 2^31 ms (about 24 days)
// apart.
bool Reached(uint32_t nowMs, uint32_t deadline) {
  return static_cast<int32_t>(nowMs - deadline) >= 0;
}

// The relay of a TCP relay channel id, -1 for any other id.
int TcpChannelRelay(int id) {
  // Turning the id into a relay and back again rejects the other channels of the same relay. The
  // bound of 3 matters because callers use the result as an index into tcpStreams.
  const int relay = RelayOfChannel(id);
  return relay < 3 && id == TcpChannel(relay) ? relay : -1;
}

// The smallest bundle that carries voice: one coded frame.
constexpr int kCodedFrameBytes = 10;
// SilenceBundle copies the whole array at every step of kCodedFrameBytes, so a frame of another
// size would overlap its neighbour or leave gaps.
static_assert(sizeof kCodedSilenceFrame == kCodedFrameBytes);

// Each whole frame of the bundle becomes a frame of silence.
void SilenceBundle(FixedBuffer& bundle) {
  // Works in place and keeps the length, so a muted call sends as many frames as one with speech.
  char* bytes = bundle.Ptr();
  for (int at = 0; at + kCodedFrameBytes <= bundle.Length(); at += kCodedFrameBytes) {
    std::copy(std::begin(kCodedSilenceFrame), std::end(kCodedSilenceFrame), bytes + at);
  }
}
constexpr int kDefaultBundleSize = 200;
// The smallest bundle that keeps up with the microphone: the recorder hands over 100 ms of
// voice (100 bytes) at a time and the engine hands out nothing while fewer than 160 bytes wait,
// so a bundle leaves once 200 bytes wait. A smaller one leaves the rest in the queue, and the
// engine's drop rule then throws about 5 % of the voice away; 200 bytes keep up with ticks
// that come up to 100 ms apart.
constexpr int32_t kSmallestVoiceBundle = 200;
// The most voice one media frame carries.
constexpr int32_t kLargestVoiceBundle = 1000;
constexpr int32_t kFramePairBytes = 2 * kCodedFrameBytes;
// The end reason whose text is "No reply from SIP Switch".
constexpr int32_t kNoReplyFromSwitch = 15;

constexpr char kBalanceCaption[] = "Balance";

}  // namespace

// Turns the operator's bundle setting into a usable size: zero or less gives the default, anything
// else is rounded down to whole frame pairs and then limited. 255 becomes 240, 30 becomes 20 and
// is raised to 200, and 1500 is cut to 1000. Both limits are multiples of 20 themselves, so the
// result stays a whole number of pairs.
int32_t VoiceBundleSize(int32_t configured) {
  if (configured <= 0) return kDefaultBundleSize;
  return std::clamp(configured - configured % kFramePairBytes, kSmallestVoiceBundle,
                    kLargestVoiceBundle);
}

// The base class is built first, so it reads clock and relay from the parameter before the member
// initialiser moves it away. Inside the constructor body the name context still means that
// moved-from parameter, not the member.
DialerAgent::DialerAgent(DialerAgentUserInterface* ui, VoiceEngine* audio,
                         const FixedBuffer& callStateTexts, const FixedBuffer& callEndTexts,
                         const FixedBuffer& sessionStateTexts, const FixedBuffer& sessionErrorTexts,
                         const FixedBuffer& balanceLabel, const FixedBuffer& durationLabel,
                         DialerAgentContext context, KeyCounter& keyCounter)
    : DialerState(context.clock, context.relay, keyCounter),
      context(std::move(context)),
      ui(ui),
      audio(audio),
      balanceLabel(balanceLabel),
      durationLabel(durationLabel),
      callStateTexts(callStateTexts),
      callEndTexts(callEndTexts),
      sessionStateTexts(sessionStateTexts),
      sessionErrorTexts(sessionErrorTexts) {
  Reserved(portalReply, 3000);
  Reserved(voiceFrameOut, 1000);
  Reserved(voiceIn, 1000);
  std::lock_guard guard(agentLock);
  // ui must be valid from here on, since it is called before the constructor returns. audio may be
  // null: MediaActive then reports no media.
  ui->StatusChanged();
}

void DialerAgent::SetPoller(PollerQueue* newPoller) {
  std::lock_guard guard(agentLock);
  poller = newPoller;
}

// Every change of connection state that the UI should see goes through here. Status 0 means there
// is no reason to show; any other value picks a text from sessionErrorTexts. The UI is told even
// when the state stays the same, because the status may differ.
void DialerAgent::SetConnectionState(int32_t state, int32_t status) {
  // The operator's own message (status 8) is named by its number only.
  CORVANE_LOG(kAgent, kInfo, "connection %s -> %s%s%s", ConnectionStateName(connectionState),
              ConnectionStateName(state), status != 0 ? ": " : "",
              status == 0   ? ""
              : status == 8 ? "the operator's message"
                            : StatusReason(sessionErrorTexts, status).Ptr());
  // Assigned after the log line, which still needs the old state for its left side.
  connectionState = state;
  connectionStateTime = ClockSeconds();
  connectionStatus = status;
  connectionStatusTime = ClockSeconds();
  ui->StatusChanged();
}

// Clears what an earlier session left behind, such as half a message in a TCP stream. It ends in
// kTransportReady, the state in which the next Tick fetches the settings.
void DialerAgent::BeginSession() {
  channels.BeginSession();
  for (RelayStream& stream : tcpStreams) stream.Clear();
  // -1 means no settings have been read; AcceptSettingsReply turns a negative value down.
  pinType = -1;
  balanceText.Zero();
  previousImageState = 0;
  SetConnectionState(kTransportReady, 0);
}

void DialerAgent::Start(int32_t newOperatorCode, const FixedBuffer& newUserName,
                        const FixedBuffer& newPassword, const FixedBuffer& newCallerId,
                        const FixedBuffer& newFallbackBalanceUrl, uint32_t newRelayIp,
                        int32_t newRelayPort, const FixedBuffer& newDeviceId) {
  std::lock_guard guard(agentLock);
  // The old session is signed off first, while its account data and session values are still in
  // place; the lines below overwrite them.
  if (connectionState == kOnline) Unregister();
  operatorCode = newOperatorCode;
  userName = newUserName;
  password = newPassword;
  callerId = newCallerId;
  fallbackBalanceUrl = newFallbackBalanceUrl;
  deviceId = newDeviceId;
  relayIp = newRelayIp;
  relayPort = newRelayPort;
  CORVANE_LOG(kAgent, kInfo, "signing in with operator code %d", operatorCode);
  // Used for a single log line: OnStateChanged sets it to -1 after reporting how long the sign-in
  // took.
  signInStartMs = ClockMs();
  // The restart drops every connection: what an earlier fetch still reports is stale.
  portalRequest = NextWebRequest();
  AbandonSmsRequest();
  lastHeardMs = ClockMs();
  Reset();
  // OnPollerReady ignores its report in kOffline, so the state has to be kStarting before the
  // restart is posted.
  SetConnectionState(kStarting, 0);
  if (poller) poller->PostRestart();
}

// Returns true only if the session was online and Unregister succeeded; otherwise the state stays
// as it is. The state is assigned directly, so the status and its time are kept and
// SetConnectionState does not notify the UI.
bool DialerAgent::Stop() {
  std::lock_guard guard(agentLock);
  if (connectionState == kOnline && Unregister()) {
    connectionState = kOffline;
    return true;
  }
  return false;
}

// What it does depends on how far the sign-in is: online it ends the call and keeps the session,
// during the sign-in it gives the sign-in up with status 6, and offline it only refreshes the UI.
void DialerAgent::HangUp() {
  std::lock_guard guard(agentLock);
  CORVANE_LOG(kAgent, kDebug, "hang up");
  if (connectionState == kOnline) {
    EndCall();
  } else if (connectionState != kOffline) {
    // A new number makes the running fetch stale, so a reply already on its way cannot bring the
    // sign-in back to life.
    portalRequest = NextWebRequest();
    AbandonSmsRequest();
    if (poller) poller->PostResetAll();
    SetConnectionState(kOffline, 6);
  }
  ui->StatusChanged();
}

// Gives a new call fresh counters and flags; the caller holds agentLock. lastHeardMs starts at the
// present so that silence is measured from the start of the call and not from the last message
// before it.
void DialerAgent::BeginCallMedia() {
  lastHeardMs = ClockMs();
  muted = false;
  primeVoicePending = true;
  // While this is set, MediaActive treats kCalling as a call without media. OnRelayChunk clears it
  // when the first voice arrives.
  awaitingFirstVoice = true;
  voiceFrameCounter = 0;
  framesSent = 0;
  framesReceived = 0;
  erasedFramesReceived = 0;
}

void DialerAgent::Dial(const FixedBuffer& number) {
  std::lock_guard guard(agentLock);
  if (number.IsEmpty()) return;
  CORVANE_LOG(kAgent, kDebug, "dial %s", number.Ptr());
  BeginCallMedia();
  PlaceCall(number);
  // Voice still queued from an earlier call must not be heard in this one.
  if (audio) audio->ResetVoiceQueues();
}

void DialerAgent::AnswerCall() {
  std::lock_guard guard(agentLock);
  // The caller may have given up just before the user answers, so the call must still be on offer
  // at this moment.
  const bool offered = imageState == kIncomingCall || imageState == kIncomingRinging;
  if (connectionState != kOnline || !offered) return;
  Accept();
  BeginCallMedia();
  if (audio) audio->ResetVoiceQueues();
}

void DialerAgent::RejectCall() {
  std::lock_guard guard(agentLock);
  if (connectionState == kOnline) EndCall();
}

void DialerAgent::SendDtmf(const char* key) {
  std::lock_guard guard(agentLock);
  // Only the first character counts: "5#" sends the 5 alone. key must not be null.
  SendKey(static_cast<uint8_t>(key[0]));
}

void DialerAgent::SetMuted(bool newMuted) {
  std::lock_guard guard(agentLock);
  if (muted == newMuted) return;
  // The microphone keeps running; Tick overwrites the outgoing bundle with silence while this is
  // set.
  muted = newMuted;
  ui->StatusChanged();
}

bool DialerAgent::IsMuted() const {
  std::lock_guard guard(agentLock);
  return muted;
}

void DialerAgent::Tick() {
  std::lock_guard guard(agentLock);
  switch (connectionState) {
    // FetchPortalSettings moves on to kFetchingSettings, so this branch runs once for each session
    // begun.
    case kTransportReady:
      FetchPortalSettings(0, 0);
      break;
    case kFetchingSettings:
      if (Reached(NowMs(), portalDeadline)) AbandonPortalReply();
      break;
    case kAwaitingTicket:
      if (channels.RegistrationDeadlinePassed(NowMs())) SetConnectionState(kOffline, 7);
      break;
    case kOnline: {
      // The deadline is checked on every tick, so the state before and after is compared to log
      // the timeout once only.
      const int32_t testBefore = channels.channelTestState;
      channels.CheckTestDeadline(NowMs());
      if (testBefore != channels.channelTestState && channels.channelTestState == kTestTimedOut) {
        CORVANE_LOG(kAgent, kInfo,
                    "channel test: no test channel answered; voice goes over the registration "
                    "channel");
      }
      KeepAlive();
      break;
    }
    default:
      break;
  }
  if (MediaActive()) {
    // Runs on each tick with media whether or not the state changed, which keeps the UI refreshed
    // during a call.
    OnStateChanged();
    // The voice is taken even while muted, so it does not pile up in the engine and go out late
    // after unmuting.
    audio->TakeOutgoingVoice(voiceOut);
    if (muted) SilenceBundle(voiceOut);
    if (!voiceOut.IsEmpty()) SendVoice(voiceOut);
  }
}

// Tells how long the next tick may wait while no voice needs it: -1 when offline, the normal
// period during the sign-in, and online the time to the nearer of the keep-alive and the channel
// test deadline. With the last send at 100 s, a period of 30 s and the clock at 125000 ms, the
// keep-alive is due in 5000 ms; a test deadline at 127000 ms shortens that to 2000. An overdue
// tick gives 0.
int64_t DialerAgent::RestingTickDueInMs() const {
  std::lock_guard guard(agentLock);
  if (connectionState != kOnline) return connectionState == kOffline ? -1 : kTickPeriodMs;
  const int64_t nowMs = static_cast<uint32_t>(ClockMs());
  int64_t due = (static_cast<int64_t>(lastSendTime) + keepAlivePeriod) * 1000 - nowMs;
  if (channels.channelTestState == kTestRunning) {
    due = std::min<int64_t>(
        due, static_cast<int32_t>(channels.channelTestDeadline - static_cast<uint32_t>(nowMs)));
  }
  return std::max<int64_t>(due, 0);
}

// -1 means no voice is due at all, which differs from 0, due now.
int64_t DialerAgent::VoiceDueInMs() const {
  std::lock_guard guard(agentLock);
  return MediaActive() ? audio->OutgoingVoiceDueInMs() : -1;
}

// All the values are read under one lock, so they belong to the same moment of the session.
SessionImageView DialerAgent::SessionImage() const {
  std::lock_guard guard(agentLock);
  return {imageState, imageReason,     sequence, sessionId,
          userKey,    keepAlivePeriod, sipText,  remoteParty};
}

DialerAgent::Health DialerAgent::SessionHealth() const {
  std::lock_guard guard(agentLock);
  return {connectionState, connectionStatus, imageState, keepAlivePeriod, ClockMs() - lastHeardMs};
}

void DialerAgent::EndSilentCall() {
  std::lock_guard guard(agentLock);
  if (connectionState != kOnline) return;
  EndCall();
  // Set after EndCall so that this reason is the one left standing. The session itself stays
  // online.
  imageReason = kNoReplyFromSwitch;
  ui->StatusChanged();
}

void DialerAgent::SendKeepAliveNow() {
  std::lock_guard guard(agentLock);
  if (connectionState == kOnline) SendImage();
}

// Decides whether voice may flow in either direction. Callers that get true may use audio without
// a null check of their own. kCalling counts only after the far side's first voice has arrived, so
// tones or announcements before the call is answered are heard.
bool DialerAgent::MediaActive() const {
  std::lock_guard guard(agentLock);
  if (!audio || connectionState != kOnline) return false;
  switch (imageState) {
    case kConnected:
    case kIncomingConnected:
    case kRinging:
    case kIncomingRinging:
      return true;
    case kCalling:
      return !awaitingFirstVoice;
    default:
      return false;
  }
}

// Posts to the registration channel. Without a poller the message is dropped.
void DialerAgent::SendText(const FixedBuffer& message, bool repeat, int delayMs) {
  if (poller) {
    poller->PostSend(channels.registrationChannel, message, repeat ? kRepeatTag : kFirstSendTag,
                     delayMs);
  }
}

void DialerAgent::CancelRepeats() {
  if (poller) poller->CancelQueued(channels.registrationChannel, kRepeatTag);
}

// Acts on the step from previousImageState to imageState and is also called when nothing has
// changed, so whatever should happen once must depend on that step or on a flag of its own.
void DialerAgent::OnStateChanged() {
  const int32_t s = imageState;
  if (s != previousImageState) {
    CORVANE_LOG(kAgent, kInfo, "call state %s -> %s%s%s", CallStateName(previousImageState),
                CallStateName(s), imageReason != 0 ? ": " : "",
                imageReason != 0 ? StatusReason(callEndTexts, imageReason).Ptr() : "");
    if (s == kRegistered && previousImageState == kRegistering && signInStartMs >= 0) {
      CORVANE_LOG(kAgent, kInfo, "signed in after %lld ms",
                  static_cast<long long>(ClockMs() - signInStartMs));
      signInStartMs = -1;
    }
  }
  // The ticket handler sets kTestNotStarted, so each new registration gets its own channel test.
  if (s == kRegistered && channels.channelTestState == kTestNotStarted) StartChannelTest();
  // The balance is read after signing in and after a call, the moments when it may have changed.
  // Being registered alone is not enough, or every refresh would fetch it again.
  if (s == kRegistered &&
      (previousImageState == kConnected || previousImageState == kIncomingConnected ||
       previousImageState == kRinging || previousImageState == kCalling ||
       previousImageState == kRegistering)) {
    FetchBalance();
  }
  // OnBalanceReply calls this method again in the same state. Without this assignment each chunk
  // of a balance reply would start another fetch.
  previousImageState = s;
  ui->StatusChanged();
  // Reported on every pass while the call is on offer, so the UI has to cope with repeats.
  if (s == kIncomingCall || s == kIncomingRinging) ui->IncomingCall();
}

void DialerAgent::OnCallEnded(int32_t seconds) {
  CORVANE_LOG(kAgent, kInfo, "call finished: %d s", seconds);
  ui->CallFinished(seconds);
}

void DialerAgent::OnPollerReady(bool ok, int) {
  std::lock_guard guard(agentLock);
  // The user may have hung up while the poller was restarting; the sign-in then stays given up.
  if (connectionState == kOffline) return;
  if (ok) {
    ui->TransportReady();
    BeginSession();
  } else {
    SetConnectionState(kOffline, 1);
  }
}

void DialerAgent::OnConnectionClosed(int id, uint32_t request) {
  OnConnectionEnded(id, request, true);
}

void DialerAgent::OnConnectionFailed(int id, uint32_t request) {
  OnConnectionEnded(id, request, false);
}

// The portal, balance and SMS fetches draw from this one counter. After 4294967295 it goes on with
// 1, so 0 never numbers a request.
uint32_t DialerAgent::NextWebRequest() {
  if (++lastWebRequest == 0) ++lastWebRequest;
  return lastWebRequest;
}

// Each kind of web fetch remembers its newest number, and events carrying an older one are stale.
// Other connections, such as relay channels, are not numbered and always pass.
bool DialerAgent::IsLatestWebRequest(int id, uint32_t request) const {
  switch (id) {
    case kPortalConnection:
      return request == portalRequest;
    case kBalanceConnection:
      return request == balanceRequest;
    case kSmsConnection:
      return request == smsRequest;
    default:
      return true;
  }
}

void DialerAgent::OnConnectionEnded(int id, uint32_t request, bool closedInOrder) {
  std::unique_lock guard(agentLock);
  // The end of a connection given up already: the poller has closed it, and closing its id
  // now would take the newer request's connection with it.
  if (!IsLatestWebRequest(id, request)) return;
  if (poller) poller->PostClose(id);
  if (id == kSmsConnection) OnSmsConnectionClosed(closedInOrder);
  // A reply without a length ends with its connection; one cut short still counts as the
  // operator's answer (its line shows what came).
  if (id == kBalanceConnection && balanceReplyBytes > 0 && CountBalanceReply()) OnStateChanged();
  // The rest of a message cut off by the close must not be joined to the first bytes of the next
  // connection.
  if (const int relay = TcpChannelRelay(id); relay >= 0) tcpStreams[relay].Clear();
  if (id != kPortalConnection || connectionState != kFetchingSettings) return;
  OnPortalReplyEnded(guard, closedInOrder);
}

void DialerAgent::OnPortalReplyUnusable() {
  CORVANE_LOG(kAgent, kInfo, "settings: no usable reply to fetch %d of %d", portalAttempt + 1,
              kPortalRetries + 1);
  // Attempts count from 0, so attempt 6 is the last one.
  if (portalAttempt >= kPortalRetries) {
    SetConnectionState(kOffline, 1);
    ui->SettingsResult(0, 0, 0, 1);
    return;
  }
  // A portal that answers at once with something unusable is not asked again at once: the
  // pause doubles with each retry, within what is left of this attempt's time. A connection
  // that brought nothing (refused, or ended before a byte came) is tried again at once.
  const uint32_t pause =
      std::min(kLongestPortalRetryPauseMs, kFirstPortalRetryPauseMs << std::min(portalAttempt, 8));
  // Negative once the deadline has passed, as when Tick gave up waiting; the next fetch then
  // starts without a pause.
  const auto left = static_cast<int32_t>(portalDeadline - NowMs());
  const bool answered = portalReplyLength > 0;
  FetchPortalSettings(portalAttempt + 1,
                      !answered || left <= 0 ? 0 : std::min(pause, static_cast<uint32_t>(left)));
}

void DialerAgent::AbandonPortalReply() {
  if (poller) poller->PostClose(kPortalConnection);
  OnPortalReplyUnusable();
}

void DialerAgent::OnPortalData(std::unique_lock<std::recursive_mutex>& guard,
                               const FixedBuffer& chunk, int length) {
  // Past its first MaxLength bytes the reply is only counted: they are never parsed.
  portalReplyLength += length;
  const int room = FixedBuffer::MaxLength() - portalReply.Length();
  if (room > 0) portalReply.Append(chunk.Ptr(), length < room ? length : room);
  // Whole by its Content-Length: taken now, whether or not the portal then closes.
  if (PortalReplyComplete(portalReply, portalReplyLength, false)) {
    if (poller) poller->PostClose(kPortalConnection);
    OnPortalReplyEnded(guard, true);
  }
}

void DialerAgent::OnPortalReplyEnded(std::unique_lock<std::recursive_mutex>& guard,
                                     bool closedInOrder) {
  if (!PortalReplyComplete(portalReply, portalReplyLength, closedInOrder)) {
    OnPortalReplyUnusable();
    return;
  }
  // portalStartMs already includes the pause before a retry, so the time shown is the portal's
  // own.
  portalAnswerMs = ClockMs() - portalStartMs;
  const PortalSettings settings = ReadPortalSettings(portalReply, context.portalKey);
  std::array<uint32_t, 3> relayAddresses{};
  if (settings.verdict == PortalVerdict::Accepted) {
    // Resolving may wait on a name server: without the lock, then only for the current fetch.
    const uint32_t request = portalRequest;
    // The mutex is recursive, so this frees it only if the thread holds it once. Callers hand over
    // their own guard and must not hold a second one, or the whole agent would wait for the name
    // server.
    guard.unlock();
    for (int r = 0; r < 3; ++r) {
      relayAddresses[r] = ParseUrl(settings.relayHosts[r], context.resolver).address;
    }
    guard.lock();
    // While the lock was free the user may have hung up or signed in anew. The settings then
    // belong to a fetch given up and are dropped.
    if (request != portalRequest || connectionState != kFetchingSettings) return;
  }

  const int32_t verdict = ParsePortalReply(settings, relayAddresses);
  if (verdict < 0) {
    OnPortalReplyUnusable();
    return;
  }
  // ParsePortalReply has already set kOffline with status 8 and kept the operator's message; only
  // the UI's result is left to report.
  if (verdict == 0) {
    CORVANE_LOG(kAgent, kInfo, "settings: the operator refused the account after %lld ms",
                static_cast<long long>(portalAnswerMs));
    ui->SettingsResult(0, 0, 0, 0);
    return;
  }
  CORVANE_LOG(kAgent, kInfo, "settings: read after %lld ms",
              static_cast<long long>(portalAnswerMs));
  AcceptSettingsReply();
  ui->StatusChanged();
}

// Checks the settings that ParsePortalReply stored. The ticket requests are already on their way
// by now, but going offline here makes OnData drop any answer to them.
void DialerAgent::AcceptSettingsReply() {
  if (operatorCode < 0 || pinType < 0) {
    SetConnectionState(kOffline, 4);
    ui->SettingsResult(0, 0, 0, 0);
    return;
  }
  // For pinType 2 the relay address and port come from Start, so a zero in either leaves nothing
  // to connect to.
  if (userName.IsEmpty() || (pinType == 2 && (relayIp == 0 || relayPort == 0))) {
    SetConnectionState(kOffline, 5);
    ui->SettingsResult(1, 1, 0, 0);
    return;
  }
  if (pinType == 2) {
    FixedBuffer relay;
    // Puts the relay in front of sipText as four decimal bytes, high byte first, each field closed
    // by "#": port 5060 ends the prefix with "#5060#". The mask keeps the port within 16 bits.
    relay.AppendFormat("%u.%u.%u.%u#%u#", relayIp >> 24, (relayIp >> 16) & 0xFF,
                       (relayIp >> 8) & 0xFF, relayIp & 0xFF,
                       static_cast<uint32_t>(relayPort) & 0xFFFF);
    sipText.Insert(0, relay);
    balanceUrl = fallbackBalanceUrl;
  }
  ui->SettingsResult(1, 0, 0, 0);
  // OnServerMessage takes a ticket only in this state, so it is entered after all the checks have
  // passed.
  SetConnectionState(kAwaitingTicket, 0);
}

void DialerAgent::OnData(int id, const FixedBuffer& data, int length, uint32_t request) {
  // Bytes past length are not part of the data, so the buffer is cut and the method starts over:
  // 100 bytes with a length of 40 become a buffer of 40, and a negative length an empty one. This
  // happens before locking, so that the lock is held just once when OnPortalReplyEnded releases
  // it.
  if (length < data.Length()) {
    const int kept = length > 0 ? length : 0;
    OnData(id, data.Mid(0, kept), kept, request);
    return;
  }
  std::unique_lock guard(agentLock);
  if (!IsLatestWebRequest(id, request)) return;
  if (length > data.Length()) length = data.Length();
  const FixedBuffer& chunk = data;
  // An SMS goes out signed in or not, and so its verdict is read.
  if (id == kSmsConnection) {
    OnSmsReply(chunk);
    return;
  }
  if (connectionState == kOffline || id == kUnusedWebConnection) return;
  switch (id) {
    case kPortalConnection:
      if (connectionState == kFetchingSettings) OnPortalData(guard, chunk, length);
      break;
    case kBalanceConnection:
      OnBalanceReply(chunk);
      break;
    default:
      OnRelayData(id, chunk.Bytes(), length);
      break;
  }
}

// A datagram is handed on as it came. TCP is a byte stream that may split or join messages, so it
// goes through the relay's RelayStream, which hands on one piece at a time.
void DialerAgent::OnRelayData(int id, const uint8_t* bytes, int length) {
  const int relay = TcpChannelRelay(id);
  if (relay < 0) {
    OnRelayChunk(id, FixedBuffer(bytes, length));
    return;
  }
  tcpStreams[relay].Feed(bytes, length, context.relay.Prefix(), context.relay.Key(),
                         [this, id](const FixedBuffer& piece) { OnRelayChunk(id, piece); });
}

void DialerAgent::OnRelayChunk(int id, const FixedBuffer& chunk) {
  voiceIn.Zero();
  // A first byte of 0 marks voice; anything else is unwrapped and read as a text message. The
  // length check keeps an empty chunk from counting as voice.
  if (chunk.At(0) == 0 && chunk.Length() > 0) {
    CollectServerMediaPayloads(chunk, voiceIn);
  } else {
    FixedBuffer message;
    if (ExtractBracketedMessage(context.relay.Unwrap(chunk), message)) {
      OnServerMessage(message, id);
    }
  }
  if (voiceIn.IsEmpty()) return;
  if (connectionState == kOnline) lastHeardMs = ClockMs();
  // Cleared before MediaActive is asked below, so that in kCalling the very packet that opens the
  // voice path is played too.
  if (awaitingFirstVoice) {
    awaitingFirstVoice = false;
    OnStateChanged();
  }
  if (MediaActive()) {
    CountReceivedFrames(voiceIn);
    audio->PutIncomingVoice(voiceIn);
  }
}

// Walks blocks made of a length byte and that many bytes. A block of 20 holds two frames and the
// next one starts 21 bytes on. If a block claims 20 but only 15 bytes are left, it is cut at the
// end of the buffer and counts one frame.
void DialerAgent::CountReceivedFrames(const FixedBuffer& blocks) {
  int at = 0;
  while (at < blocks.Length()) {
    const int length = blocks.At(at);
    const int end = at + 1 + length < blocks.Length() ? at + 1 + length : blocks.Length();
    for (int frame = at + 1; frame + kCodedFrameBytes <= end; frame += kCodedFrameBytes) {
      ++framesReceived;
      bool zero = true;
      // A frame of nothing but zero bytes counts as erased, and also as received.
      for (int i = 0; i < kCodedFrameBytes && zero; ++i) zero = blocks.At(frame + i) == 0;
      if (zero) ++erasedFramesReceived;
    }
    at = end;
  }
}

// Gathers one consistent snapshot. Figures that mean something only in a registered session read
// -1, 0 or kTestNotStarted outside it, so values from an earlier session do not show.
ConnectionReport DialerAgent::Connection() const {
  std::lock_guard guard(agentLock);
  ConnectionReport report;
  report.connectionState = connectionState;
  report.portalAnswerMs = portalAnswerMs;
  report.bundleSize = bundleSize;
  const bool registered = connectionState == kOnline;
  report.registrationChannel = registered ? channels.registrationChannel : -1;
  report.registrationMs = registered ? registrationMs : -1;
  report.channelTestState = registered ? channels.channelTestState : kTestNotStarted;
  report.mediaChannel =
      registered && channels.channelTestState == kTestSucceeded ? channels.mediaTestChannel : -1;
  report.channelTestMs = report.mediaChannel >= 0 ? channelTestMs : -1;
  report.keepAlivePeriodSeconds = registered ? keepAlivePeriod : 0;
  report.sinceLastAcknowledgementMs =
      registered && lastAcknowledgementMs >= 0 ? ClockMs() - lastAcknowledgementMs : -1;
  report.framesSent = framesSent;
  report.framesReceived = framesReceived;
  report.erasedFramesReceived = erasedFramesReceived;
  report.receiveQueueFrames = audio ? audio->PlaybackLength() / kCodedFrameBytes : 0;
  if (audio) report.playout = audio->Playout();
  return report;
}

void DialerAgent::OnServerMessage(const FixedBuffer& message, int channel) {
  if (StartsWith(message, "TICKET:")) {
    // The first ticket decides the race. It moves the state on to kOnline, so tickets from slower
    // relays end here.
    if (connectionState != kAwaitingTicket) return;
    // SendText posts to channels.registrationChannel, so the winner is settled before Register
    // runs below.
    channels.OnTicket(*poller, channel);
    registrationMs = ClockMs() - registrationStartMs;
    CORVANE_LOG(kAgent, kInfo, "relay race: relay %d won on %s after %lld ms", channel / 16,
                ChannelKind(channel), static_cast<long long>(registrationMs));
    lastAcknowledgementMs = -1;
    const ServerTicket t = ReadServerTicket(message);
    SetConnectionState(kOnline, 0);
    lastHeardMs = ClockMs();
    channels.channelTestState = kTestNotStarted;
    Reset();
    // Set after Reset so that the session begins with the configured period.
    keepAlivePeriod = configuredKeepAlivePeriod;
    Register(t.ticketNumber, t.ticket, operatorCode, 10, 1, deviceId, userName, password, callerId);
  } else if (StartsWith(message, "IMAGE:") || StartsWith(message, "ACK:")) {
    // Only a registered session believes images: before the registration image has gone out
    // there is no user key to check them against.
    if (connectionState != kOnline || imageState == kIdle) return;
    // Only a message that OnImageMessage accepts counts as a sign of life from the server.
    if (OnImageMessage(message)) {
      lastHeardMs = ClockMs();
      lastAcknowledgementMs = lastHeardMs;
    }
    if ((imageState == kCalling || imageState == kRinging) && primeVoicePending) {
      SendPrimingVoice();
      primeVoicePending = false;
    }
  } else if (StartsWith(message, "CHANNELOK:")) {
    // Confirmations that come after the test has been decided, in either way, are ignored.
    if (channels.channelTestState != kTestRunning) return;
    // Only a test channel of our own, confirmed on that very channel, may carry the voice.
    const int confirmed = ReadConfirmedChannel(message);
    if (confirmed != channel || !channels.IsTestChannelOpen(confirmed)) return;
    channels.OnChannelOk(*poller, confirmed);
    lastHeardMs = ClockMs();
    channelTestMs = lastHeardMs - channelTestStartMs;
    CORVANE_LOG(kAgent, kInfo,
                "channel test: relay %d's %s channel answered after %lld ms; voice goes there",
                confirmed / 16, ChannelKind(confirmed), static_cast<long long>(channelTestMs));
  }
}

void DialerAgent::StartChannelTest() {
  if (!poller) return;
  CORVANE_LOG(kAgent, kDebug, "channel test: test messages out on every relay's test channel");
  channelTestStartMs = ClockMs();
  channels.StartChannelTest(
      *poller,
      [this](int id) {
        FixedBuffer test;
        FormatChannelTest(test, static_cast<uint32_t>(ClockSeconds()), sessionId, userKey, id);
        return context.relay.Wrap(test);
      },
      NowMs());
}

void DialerAgent::SendVoice(const FixedBuffer& payload) {
  // MediaActive also vouches for audio, which the next line uses.
  if (!MediaActive() || payload.IsEmpty() || !poller) return;
  const uint32_t padding = MediaPaddingLength(audio->ElapsedMicros(), paddingModulus);
  BuildClientMediaFrame(voiceFrameOut, sessionId, userKey, voiceFrameCounter, payload, padding);
  // Counts frames, while voiceFrameCounter goes up by one for each bundle: 200 bytes add 20 here
  // and 1 there.
  framesSent += static_cast<uint32_t>(payload.Length() / kCodedFrameBytes);
  // The channel is asked for at each send, so voice moves over in the middle of a call once a test
  // channel has answered.
  poller->PostSend(channels.VoiceChannel(), voiceFrameOut, kMediaTag, 0);
  ++voiceFrameCounter;
}

void DialerAgent::SendPrimingVoice() {
  // The filler is 100 times the character '0', byte value 48 and not zero bytes, as long as ten
  // coded frames.
  const FixedBuffer priming(std::string(100, '0').c_str());
  SendVoice(priming);
}

// Starts one attempt at the settings, after delayMs. Everything read by the attempt before is
// cleared, so that two replies cannot run together in portalReply.
void DialerAgent::FetchPortalSettings(int32_t attempt, uint32_t delayMs) {
  SetConnectionState(kFetchingSettings, 0);
  portalAttempt = attempt;
  pinType = -1;
  sipText.Zero();
  portalReply.Zero();
  portalReplyLength = 0;
  // The pause is added on top, so a delayed retry still has the full reply time.
  portalDeadline = NowMs() + delayMs + kPortalReplyTimeoutMs;
  portalStartMs = ClockMs() + delayMs;
  portalAnswerMs = -1;
  portalRequest = NextWebRequest();
  if (poller) {
    poller->PostHttpGet(kPortalConnection, PortalSettingsUrl(context.portalHost, operatorCode),
                        kPortalTag, static_cast<int>(delayMs), portalRequest);
  }
}

// Returns -1 for an unusable reply and leaves everything as it was, 0 for a refused account, now
// offline, and 1 once the settings are stored and the ticket requests are out. relayAddresses is
// filled by the caller, with 0 for a relay that has no address.
int32_t DialerAgent::ParsePortalReply(const PortalSettings& s,
                                      const std::array<uint32_t, 3>& relayAddresses) {
  if (s.verdict == PortalVerdict::Unusable) return -1;
  if (s.verdict == PortalVerdict::Refused) {
    customMessage = s.customMessage;
    SetConnectionState(kOffline, 8);
    return 0;
  }

  channels.tryTcpFirst = s.tryTcpFirst;
  // The relay key must be in place before the ticket request is wrapped below, and the three
  // relays must be set before StartRegistration uses them.
  context.relay.Install(s.prefixLength, s.relayKey);
  for (int r = 0; r < 3; ++r) {
    channels.SetRelay(r, relayAddresses[r], s.tcpPort, s.udpPort, s.testPort);
  }
  channels.sendsPerChannel = s.sendsPerChannel;
  if (poller) {
    FixedBuffer request;
    FormatTicketRequest(request, static_cast<int32_t>(NowMs()), operatorCode, deviceId);
    channels.StartRegistration(*poller, context.relay.Wrap(request), NowMs());
    for (int r = 0; r < 3; ++r) {
      const uint32_t ip = relayAddresses[r];
      CORVANE_LOG(kAgent, kDebug, "relay race: ticket requests to relay %d at %u.%u.%u.%u%s", r,
                  ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                  ip == 0 ? " (none)" : "");
    }
    registrationStartMs = ClockMs();
    registrationMs = -1;
    channelTestMs = -1;
  }

  sipText = s.sipText;
  // The operator may replace the account data given to Start; an empty setting leaves the user's
  // own.
  if (!s.sipUser.IsEmpty()) userName = s.sipUser;
  if (!s.sipPassword.IsEmpty()) password = s.sipPassword;
  ivrNumber = s.ivrNumber;
  bundleSize = VoiceBundleSize(s.bundleSize);
  if (audio) audio->SetBundleSize(bundleSize);
  paddingModulus = s.paddingModulus;
  keepAlivePeriod = s.keepAlivePeriod;
  // This value, not the raw one above, is what the session gets after its ticket.
  configuredKeepAlivePeriod = s.hasPingTime ? s.keepAlivePeriod : kDefaultKeepAlivePeriod;
  balancePrefix = s.balancePrefix;
  balanceSuffix = s.balanceSuffix;
  balanceUrl = s.balanceUrl;
  useUserAsPhone = s.useUserAsPhone;
  pinType = s.pinType;
  dialerName = s.dialerName;
  footerText = s.footerText;
  // Comes after userName and useUserAsPhone have their final values, since the caller id may be
  // made from both.
  ReworkCallerId();
  return 1;
}

// Reduces the caller id to its digits, starting from the user name if none was given. With fewer
// than three digits the clock fills it up: "ab12" at 3456789 ms gives "12" and then 6789, so
// "126789". With useUserAsPhone the user name is taken unchanged, letters included.
void DialerAgent::ReworkCallerId() {
  if (useUserAsPhone) {
    callerId = userName;
    return;
  }
  if (callerId.IsEmpty()) callerId = userName;
  FixedBuffer digits;
  for (int i = 0; i < callerId.Length(); ++i) {
    if (callerId.At(i) >= '0' && callerId.At(i) <= '9') digits.AppendByte(callerId.At(i));
  }
  if (digits.Length() < 3) digits.AppendNum(NowMs() % 10000);
  callerId = digits;
}

void DialerAgent::FetchBalance() {
  // Fewer than seven characters is taken as no balance URL.
  if (balanceUrl.Length() < 7 || !poller) return;
  // Its CR or LF would add lines of the operator's to the request.
  if (HasControlCharacter(balanceUrl)) {
    ui->ShowMessage(FixedBuffer(kBalanceCaption),
                    FixedBuffer("The balance is not fetched: the operator's setting BALANCEURL "
                                "holds a control character"),
                    0, 0);
    return;
  }
  CompleteBalanceUrl(balanceUrl, userName);
  balanceReply.Zero();
  balanceReplyBytes = 0;
  balanceReplyCounted = false;
  // Chunks still arriving from the previous balance fetch carry an older number and no longer mix
  // with this reply.
  balanceRequest = NextWebRequest();
  poller->PostHttpGet(kBalanceConnection, balanceUrl, kBalanceTag, 0, balanceRequest);
}

void DialerAgent::OnBalanceReply(const FixedBuffer& chunk) {
  // The reply so far, not the chunk alone: a marker or the figure may lie in an earlier chunk
  // than the last (the headers and the body apart, a page longer than one read).
  const int room = FixedBuffer::MaxLength() - balanceReply.Length();
  if (room > 0) balanceReply.Append(chunk.Ptr(), chunk.Length() < room ? chunk.Length() : room);
  // Counts the whole chunk even when balanceReply is full, so a long page can still be recognised
  // as complete.
  balanceReplyBytes += chunk.Length();
  balanceText = CutBalance(balanceReply, balancePrefix, balanceSuffix, balanceLabel);
  // The line follows every chunk; the reply counts once it is whole, so that its headers alone
  // (a first read) are not taken for the figure a caller waits for.
  if (PortalReplyComplete(balanceReply, balanceReplyBytes, false)) CountBalanceReply();
  OnStateChanged();
}

// A reply can be found whole by its length and then once more when its connection ends. The flag
// makes it count once, and only the first call returns true.
bool DialerAgent::CountBalanceReply() {
  if (balanceReplyCounted) return false;
  balanceReplyCounted = true;
  ++balanceReplies;
  return true;
}

void DialerAgent::SendSmsViaWebService(const FixedBuffer& user, const FixedBuffer& smsPassword,
                                       const FixedBuffer& sender, const FixedBuffer& recipients,
                                       const FixedBuffer& text) {
  std::lock_guard guard(agentLock);
  if (!poller) return;
  // Each problem is shown to the user before anything is sent, so a request goes out only with
  // usable fields.
  const FixedBuffer problem =
      SmsRequestProblem(context.smsServiceHost, user, smsPassword, sender, recipients, text);
  if (!problem.IsEmpty()) {
    ui->ShowMessage(FixedBuffer(kSmsFailureCaption), problem, 0, 0);
    return;
  }
  smsReply.Zero();
  smsAwaitingVerdict = true;
  smsRequest = NextWebRequest();
  poller->PostHttpGet(
      kSmsConnection,
      SmsRequestUrl(context.smsServiceHost, user, smsPassword, sender, recipients, text), kSmsTag,
      0, smsRequest);
}

// Ends the wait for an SMS verdict when a sign-in restarts or is given up. The user hears that no
// answer came, and the new number keeps a late one from contradicting that.
void DialerAgent::AbandonSmsRequest() {
  if (!smsAwaitingVerdict) return;
  smsAwaitingVerdict = false;
  smsRequest = NextWebRequest();
  ui->ShowMessage(FixedBuffer(kSmsFailureCaption), SmsNoAnswerText(smsReply), 0, 0);
}

void DialerAgent::OnSmsReply(const FixedBuffer& chunk) {
  // Looks at this chunk alone and before the flag, so an acceptance is reported even if no verdict
  // is awaited any more.
  if (IsSmsAccepted(chunk)) {
    smsAwaitingVerdict = false;
    ui->ShowMessage(FixedBuffer("server said"), FixedBuffer("SMS Sent"), 0, 0);
    return;
  }
  if (!smsAwaitingVerdict) return;
  const int room = FixedBuffer::MaxLength() - smsReply.Length();
  if (room > 0) smsReply.Append(chunk.Ptr(), chunk.Length() < room ? chunk.Length() : room);
  FixedBuffer failure;
  // The connection is still open (false), so a reply that says neither yes nor no yet stays
  // undecided and waits for more.
  const SmsReplyVerdict verdict = ReadSmsReply(smsReply, false, failure);
  if (verdict == SmsReplyVerdict::kUndecided) return;
  smsAwaitingVerdict = false;
  if (verdict == SmsReplyVerdict::kAccepted) {
    ui->ShowMessage(FixedBuffer("server said"), FixedBuffer("SMS Sent"), 0, 0);
  } else {
    ui->ShowMessage(FixedBuffer(kSmsFailureCaption), failure, 0, 0);
  }
}

// The last chance for a verdict. If OnSmsReply has already reported one, the flag is down and
// nothing more is shown; otherwise the user gets the reason for a refusal, or the text for no
// answer.
void DialerAgent::OnSmsConnectionClosed(bool closedInOrder) {
  if (!smsAwaitingVerdict) return;
  smsAwaitingVerdict = false;
  FixedBuffer failure;
  if (ReadSmsReply(smsReply, closedInOrder, failure) != SmsReplyVerdict::kRefused) {
    failure = SmsNoAnswerText(smsReply);
  }
  ui->ShowMessage(FixedBuffer(kSmsFailureCaption), failure, 0, 0);
}

int32_t DialerAgent::ConnectionStateValue() const {
  std::lock_guard guard(agentLock);
  return connectionState;
}

int32_t DialerAgent::CallStateValue() const {
  std::lock_guard guard(agentLock);
  return imageState;
}

int32_t DialerAgent::ConnectionStatusValue() const {
  std::lock_guard guard(agentLock);
  return connectionStatus;
}

// Returned by value and under the lock, so a caller does not read the number while
// ParsePortalReply replaces it.
FixedBuffer DialerAgent::IvrNumber() const {
  std::lock_guard guard(agentLock);
  return ivrNumber;
}
