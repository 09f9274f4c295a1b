// A dialer agent wired to recording doubles, with helpers that play the operator's side.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "agent/dialer_agent.h"
#include "agent/status_texts.h"
#include "provisioning/relay_wrapping.h"
#include "tests/support/fake_voice_engine.h"
#include "tests/support/recording_poller.h"
#include "tests/support/recording_ui.h"

class NoResolver : public HostResolver {
 public:
  uint32_t ResolveIpv4(const std::string& host) const override {
    return host == "relay.example" ? 0x0A000009u : 0;
  }
};

inline std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

inline constexpr char kSettings[] =
    "<STATUS>1<UDPPORT>5060:5070<TCPPORT>443<VPN_PRE>4<VPN_SEC>key<VPN1>10.0.0.1<VPN2>10.0.0.2"
    "<VPN3>10.0.0.3<BALANCEURL>http://10.9.9.9/b?u=REPLACE<BALANCEPRE>Balance=<BALANCEPOST>&"
    "<DIALERNAME>Lab<FOOTER>Foot<RTPBUNDLE>200<SIP>sip.lab";

class AgentTest : public ::testing::Test {
 protected:
  explicit AgentTest(bool withAudio = true)
      : agent(&ui, withAudio ? &voice : nullptr, FixedBuffer(kCallStateTexts),
              FixedBuffer(kCallEndTexts), FixedBuffer(kSessionStateTexts),
              FixedBuffer(kSessionErrorTexts), FixedBuffer(kBalanceLabel),
              FixedBuffer(kDurationLabel),
              DialerAgentContext{clock, relay, resolver, FixedBuffer("portal.lab:8080"),
                                 FixedBuffer("J27M"), FixedBuffer("sms.lab")},
              keys) {
    agent.SetPoller(&poller);
  }

  void Start(const char* user = "ann", const char* callerId = "5551234", uint32_t relayIp = 0,
             int32_t relayPort = 5060, int32_t operatorCode = 2010) {
    agent.Start(operatorCode, FixedBuffer(user), FixedBuffer("pw"), FixedBuffer(callerId),
                FixedBuffer("balanceurl"), relayIp, relayPort, FixedBuffer("123456789"));
  }

  // What the poller delivers on id: for a web id, about its latest request.
  void Deliver(int id, const std::string& bytes) {
    agent.OnData(id, FixedBuffer(bytes.data(), static_cast<int>(bytes.size())),
                 static_cast<int>(bytes.size()), poller.LatestRequest(id));
  }
  void Closed(int id) { agent.OnConnectionClosed(id, poller.LatestRequest(id)); }
  void Failed(int id) { agent.OnConnectionFailed(id, poller.LatestRequest(id)); }

  // The portal answers with the document scrambled by the portal key, then closes.
  void PortalAnswers(const std::string& body) {
    std::string reply = "HTTP/1.0 200 OK\r\n\r\n" +
                        Text(XorScramble(FixedBuffer(body.c_str()), FixedBuffer("J27M")));
    Deliver(kPortalConnection, reply);
    Closed(kPortalConnection);
  }

  void ReachAwaitingTicket(const std::string& body = kSettings) {
    Start();
    agent.OnPollerReady(true, 1);
    agent.Tick();
    PortalAnswers(body);
  }

  // A relay reply, wrapped as the relays wrap it.
  void ServerSays(int id, const std::string& message) {
    Deliver(id, Text(relay.Wrap(FixedBuffer(message.c_str()))));
  }

  void ReachOnline(int channel = 1, const std::string& body = kSettings) {
    ReachAwaitingTicket(body);
    ServerSays(channel, "[TICKET:1:77:AB]");
  }

  // Registered, with the channel test confirmed on relay 1's test channel.
  void ReachRegistered() {
    ReachOnline();
    ServerSays(1, ImageMessage(40, kRegistered, 0));
  }

  std::string ImageMessage(uint32_t sequence, int32_t state, int32_t reason,
                           const char* party = "") {
    return "[IMAGE:1:9:" + std::to_string(agent.SessionImage().userKey) + ":" +
           std::to_string(sequence) + ":" + std::to_string(state) + ":" + std::to_string(reason) +
           ":0:" + party + "::]";
  }

  // The unwrapped session messages sent on a channel (no ticket requests, no media), in order,
  // without their padding.
  std::vector<std::string> SentTexts(int id) {
    std::vector<std::string> texts;
    for (const auto& p : poller.OfKind(RequestKind::Send)) {
      if (p.id == id && p.tag != 6 && p.tag != 3) {
        std::string text =
            Text(relay.Unwrap(FixedBuffer(p.payload.data(), static_cast<int>(p.payload.size()))));
        texts.push_back(text.substr(0, text.rfind(']') + 1));  // without the padding
      }
    }
    return texts;
  }

  void AdvanceMs(int64_t ms) { clock.Advance(ms); }

  ManualClock clock{1000000};
  RelayValues relay;
  NoResolver resolver;
  KeyCounter keys;
  RecordingPoller poller;
  RecordingUi ui;
  FakeVoiceEngine voice;
  DialerAgent agent;
};
