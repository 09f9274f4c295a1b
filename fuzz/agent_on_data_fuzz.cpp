// The whole dialer agent fed what the poller delivers: arbitrary chunks, wrapped or raw, on the
// portal, balance and SMS connections and on every relay channel, mixed with closes, ticks,
// well-formed images and media frames, from each connection state the agent can be in. The
// agent must stay in one of its states, keep every buffer within the admission limit and
// compose its status lines whatever it was told.
//
// The wiring is the agent tests' fixture in small: recording doubles for the poller, the user
// interface and the voice engine, a manual clock, and a resolver that never looks anything up.
#include <cstdint>
#include <memory>
#include <string>

#include "agent/dialer_agent.h"
#include "agent/media_frames.h"
#include "agent/status_texts.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/server_media_frame.h"
#include "provisioning/relay_wrapping.h"
#include "tests/support/fake_voice_engine.h"
#include "tests/support/recording_poller.h"
#include "tests/support/recording_ui.h"

namespace {

class NoResolver : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string&) const override { return 0; }
};

// Plain text of the settings reply. Reach scrambles it with the same key string that the rig puts
// in the agent's context, so the two literals must change together.
constexpr char kSettings[] =
    "<STATUS>1<UDPPORT>5060:5070<TCPPORT>443<VPN_PRE>4<VPN_SEC>key<VPN1>10.0.0.1<VPN2>10.0.0.2"
    "<VPN3>10.0.0.3<BALANCEURL>http://10.9.9.9/b?u=REPLACE<BALANCEPRE>Balance=<BALANCEPOST>&"
    "<DIALERNAME>Lab<FOOTER>Foot<RTPBUNDLE>200<SIP>sip.lab</SIP>";

// Where the agent is when the fuzzer's deliveries begin.
enum class Stage { Starting, FetchingSettings, AwaitingTicket, Online, Registered, InCall, Count };

// The event loop indexes this table with a value below its size, so fuzzed deliveries, failures
// and closes use no id outside it. Id 1 is also the channel on which Reach and ServerSendsImage
// speak.
constexpr int kConnectionIds[] = {kPortalConnection,
                                  kBalanceConnection,
                                  kUnusedWebConnection,
                                  kSmsConnection,
                                  1,
                                  2,
                                  3,
                                  17,
                                  18,
                                  19,
                                  33,
                                  34,
                                  35,
                                  0,
                                  -1,
                                  4096};

// Copies by length, so zero bytes in scrambled or wrapped data survive where a C-string copy would
// stop at the first one.
std::string Text(const FixedBuffer& b) {
  return std::string(b.View());
}

// Owns the agent together with everything it is wired to. Reach brings it to the starting stage,
// the event loop then feeds it through Deliver, Request and ServerSendsImage, and CheckAgent reads
// it after each event.
class AgentRig {
 public:
  // Without audio the agent gets a null voice engine, although the voice member still exists;
  // hasAudio remembers the choice, so that Reach knows whether a connected call should have media.
  explicit AgentRig(bool withAudio)
      : hasAudio(withAudio),
        agent(&ui, withAudio ? &voice : nullptr, FixedBuffer(kCallStateTexts),
              FixedBuffer(kCallEndTexts), FixedBuffer(kSessionStateTexts),
              FixedBuffer(kSessionErrorTexts), FixedBuffer(kBalanceLabel),
              FixedBuffer(kDurationLabel),
              DialerAgentContext{clock, relay, resolver, FixedBuffer("portal.lab:8080"),
                                 FixedBuffer("J27M"), FixedBuffer("sms.lab")},
              keys) {
    agent.SetPoller(&poller);
  }

  // Walks the one path through all the stages and returns at the one asked for, so a later stage
  // has passed through every earlier one. The checks on the way stop the run if a scripted step no
  // longer leads where the next one starts.
  void Reach(Stage stage) {
    agent.Start(2010, FixedBuffer("ann"), FixedBuffer("pw"), FixedBuffer("5551234"),
                FixedBuffer("balanceurl"), 0, 5060, FixedBuffer("123456789"));
    if (stage == Stage::Starting) return;
    agent.OnPollerReady(true, 1);
    agent.Tick();
    if (stage == Stage::FetchingSettings) return;
    const std::string reply =
        "HTTP/1.0 200 OK\r\n\r\n" + Text(XorScramble(FixedBuffer(kSettings), FixedBuffer("J27M")));
    Deliver(kPortalConnection, reply);
    // The reply names no content length, so under HTTP/1.0 it is the close that marks its end. It
    // carries the latest portal request number, as the reply did.
    agent.OnConnectionClosed(kPortalConnection, poller.LatestRequest(kPortalConnection));
    FUZZ_CHECK(agent.ConnectionStateValue() == kAwaitingTicket);
    if (stage == Stage::AwaitingTicket) return;
    Deliver(1, Text(relay.Wrap(FixedBuffer("[TICKET:1:77:AB]"))));
    FUZZ_CHECK(agent.ConnectionStateValue() == kOnline);
    if (stage == Stage::Online) return;
    // One past the sequence the agent holds marks the image as the next one: when it holds 4, this
    // sends 5.
    ServerSendsImage(agent.SessionImage().sequence + 1, kRegistered, "");
    FUZZ_CHECK(agent.CallStateValue() == kRegistered);
    if (stage == Stage::Registered) return;
    agent.Dial(FixedBuffer("5550000"));
    ServerSendsImage(agent.SessionImage().sequence + 1, kConnected, "5550000");
    // A call connects with or without a voice engine, but media may be active only when there is
    // one.
    FUZZ_CHECK(agent.CallStateValue() == kConnected && agent.MediaActive() == hasAudio);
  }

  // On a web id, for its latest request, or (stale) for the one before.
  void Deliver(int id, const std::string& bytes, bool stale = false) {
    agent.OnData(id, Buffer(bytes), static_cast<int>(bytes.size()), Request(id, stale));
  }
  // Stale gives the number before the latest, so 7 becomes 6. With no request yet the latest is 0
  // and stays 0, as subtracting would wrap to 4294967295.
  uint32_t Request(int id, bool stale) const {
    const uint32_t latest = poller.LatestRequest(id);
    return stale && latest > 0 ? latest - 1 : latest;
  }

  // The user key is read back from the agent, so the image belongs to its current session. The
  // party must hold no ':' or ']', which would shift the fields or end the message early.
  void ServerSendsImage(uint32_t sequence, int32_t state, const std::string& party) {
    const std::string image = "[IMAGE:1:9:" + std::to_string(agent.SessionImage().userKey) + ":" +
                              std::to_string(sequence) + ":" + std::to_string(state) +
                              ":0:0:" + party + "::]";
    Deliver(1, Text(relay.Wrap(Buffer(image))));
  }

  bool hasAudio;
  ManualClock clock{1000000};
  RelayValues relay;
  NoResolver resolver;
  KeyCounter keys;
  RecordingPoller poller;
  RecordingUi ui;
  FakeVoiceEngine voice;
  // Declared last because its constructor takes pointers and references to the members above: they
  // are built before it and destroyed after it.
  DialerAgent agent;
};

void CheckAgent(const AgentRig& rig) {
  const int32_t state = rig.agent.ConnectionStateValue();
  FUZZ_CHECK(state == kOffline || state == kStarting || state == kTransportReady ||
             state == kFetchingSettings || state == kAwaitingTicket || state == kOnline);
  // With no audio the agent never received this engine, so the list stays empty and the loop
  // checks nothing.
  for (const auto& blocks : rig.voice.incoming) {
    FUZZ_CHECK(!blocks.empty() && blocks.size() <= static_cast<size_t>(FixedBuffer::MaxLength()));
  }
  FUZZ_CHECK(rig.agent.BalanceLineText().Length() <= FixedBuffer::MaxLength());
  // The results are dropped on purpose: composing each text from whatever state the events left is
  // itself the test.
  rig.agent.TitleText();
  rig.agent.FooterText();
  rig.agent.StatusLineText();
  rig.agent.ErrorLineText();
  rig.agent.DurationLineText();
  rig.agent.CallButtonMode();
  rig.agent.Lines();
  rig.agent.IvrNumber();
  rig.agent.MediaActive();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  // The first byte picks the stage: 8 % 6 is 2, AwaitingTicket. The second leaves out audio when
  // it is a multiple of 4.
  const auto stage = static_cast<Stage>(in.Byte() % static_cast<int>(Stage::Count));
  auto rig = std::make_unique<AgentRig>(in.Byte() % 4 != 0);
  rig->Reach(stage);

  // The cap bounds the run. Once the input is used up every read gives 0, so going on would only
  // repeat empty portal deliveries.
  for (int events = 0; events < 48 && in.Remaining() > 0; ++events) {
    const int id = kConnectionIds[in.Below(std::size(kConnectionIds))];
    switch (in.Byte() % 8) {
      case 0:
      case 1:
        rig->Deliver(id, std::string(in.Piece(700)), in.Byte() % 8 == 0);
        break;
      case 2:
        rig->Deliver(id, Text(rig->relay.Wrap(Buffer(in.Piece(300)))));
        break;
      case 3:
        // Bit 0 chooses failure over close and bit 1 the stale request, so 3 is a failure reported
        // for the request before the latest.
        if (const int how = in.Byte(); how & 1) {
          rig->agent.OnConnectionFailed(id, rig->Request(id, how & 2));
        } else {
          rig->agent.OnConnectionClosed(id, rig->Request(id, how & 2));
        }
        break;
      case 4:
        // Time moves before the tick, by 0 to 39999, so the tick sees whatever has fallen due.
        rig->clock.Advance(in.Below(40000));
        rig->agent.Tick();
        break;
      case 5: {
        // Repeats the current sequence, takes the next or skips one; the state runs from -1 to 12.
        const uint32_t sequence = rig->agent.SessionImage().sequence + in.Below(3);
        const int32_t callState = static_cast<int32_t>(in.Below(14)) - 1;
        // Keeps the party inside its field: "12:4]" becomes "12747".
        rig->ServerSendsImage(sequence, callState, Without(in.Piece(20), ":]", '7'));
        break;
      }
      case 6: {
        const uint8_t counter = in.Byte();
        const uint8_t padding = in.Byte();
        rig->Deliver(id, ServerMediaFrame(counter, in.Piece(1100), padding));
        break;
      }
      case 7:
        rig->agent.OnPollerReady(in.Flag(), 1);
        break;
    }
    // Checking after every event ties a broken invariant to the event that caused it.
    CheckAgent(*rig);
  }
  return 0;
}
