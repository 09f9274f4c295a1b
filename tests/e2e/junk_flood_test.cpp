// Junk cannot silence a call: a flood of datagrams at the dialer's media socket, first from a
// port of its own and then as if from the relay itself, while the echo number sends the
// dialer's speech back. The echo must keep lining up with the speech, and the dialer's memory
// must stay put.
#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/speech_signal.h"

namespace {

bool UnderASanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

long RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

sockaddr_in Loopback(const std::string& address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

// "relay2/test/127.0.0.1:40000" → 127.0.0.1:40000.
std::optional<sockaddr_in> MediaSocketOf(const std::vector<std::string>& registrations) {
  for (const auto& line : registrations) {
    const size_t at = line.find(" media=relay");
    if (at == std::string::npos) continue;
    const size_t slash = line.find('/', line.find('/', at) + 1);
    const size_t colon = line.find(':', slash);
    const size_t end = line.find(' ', colon);
    return Loopback(line.substr(slash + 1, colon - slash - 1),
                    static_cast<uint16_t>(std::stoi(line.substr(colon + 1, end - colon - 1))));
  }
  return std::nullopt;
}

// Sends perSecond junk datagrams a second for the given time to target: from a port of its
// own, or, with spoofedSource, as if they came from there (a raw socket).
void Flood(const sockaddr_in& target, const std::optional<sockaddr_in>& spoofedSource,
           int perSecond, std::chrono::seconds duration) {
  const int socket =
      spoofedSource ? ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW) : ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(socket, 0) << std::strerror(errno);
  std::mt19937 random(7);
  std::vector<uint8_t> packet(sizeof(iphdr) + sizeof(udphdr) + 200);
  const auto start = std::chrono::steady_clock::now();
  for (long sent = 0;; ++sent) {
    const auto due = start + std::chrono::microseconds(sent * 1000000 / perSecond);
    if (due - start >= duration) break;
    std::this_thread::sleep_until(due);
    for (size_t i = sizeof(iphdr) + sizeof(udphdr); i < packet.size(); ++i) {
      packet[i] = static_cast<uint8_t>(random());
    }
    if (spoofedSource) {
      auto* ip = reinterpret_cast<iphdr*>(packet.data());
      ip->version = 4;
      ip->ihl = 5;
      ip->ttl = 64;
      ip->protocol = IPPROTO_UDP;
      ip->saddr = spoofedSource->sin_addr.s_addr;
      ip->daddr = target.sin_addr.s_addr;
      auto* udp = reinterpret_cast<udphdr*>(packet.data() + sizeof(iphdr));
      udp->source = spoofedSource->sin_port;
      udp->dest = target.sin_port;
      udp->len = htons(static_cast<uint16_t>(packet.size() - sizeof(iphdr)));
      udp->check = 0;
      sendto(socket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
             sizeof target);
    } else {
      const size_t payload = sizeof(iphdr) + sizeof(udphdr);
      sendto(socket, packet.data() + payload, packet.size() - payload, 0,
             reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
  }
  close(socket);
}

TEST_F(EndToEnd, AJunkFloodDoesNotSilenceACall) {
  if (UnderASanitizer()) GTEST_SKIP() << "the flood's pace is for an uninstrumented build";
  const auto microphone = root_ / "microphone.wav";
  const auto speaker = root_ / "speaker.wav";
  ASSERT_TRUE(MakeSpeechWav(root_, microphone,
                            "The quick brown fox jumps over the lazy dog. One two three four "
                            "five six seven eight nine ten. Seven silver swans swim silently "
                            "south, one by one, under the bridge and over the hill.",
                            4));
  StartLab();
  auto ann =
      StartDialer("ann", {"--audio", "file:" + microphone.string() + ":" + speaker.string()});
  ASSERT_TRUE(ann->SignIn("ann", "pw1", "5551001")) << ann->Transcript();
  ann->Send("dial 9000");
  ASSERT_TRUE(ann->Expect("status Connected")) << ann->Transcript();
  std::this_thread::sleep_for(1s);  // the lab has seen the dialer's media channel by now
  const auto registrations = lab_->Command("registrations");
  const std::optional<sockaddr_in> media = MediaSocketOf(registrations);
  ASSERT_TRUE(media) << registrations.front();
  const long rssBefore = RssKiB(ann->Pid());

  Flood(*media, std::nullopt, 50000, 10s);
  // The relay the dialer's media goes to: the lab's test channel on that relay's address.
  const std::string line = registrations.front();
  const size_t relayAt = line.find(" media=relay") + 12;
  const int relay = line[relayAt] - '0';
  const sockaddr_in relaySource =
      Loopback("127.0.0." + std::to_string(relay), static_cast<uint16_t>(lab_->Port("test")));
  if (geteuid() == 0) Flood(*media, relaySource, 50000, 10s);
  const long rssAfter = RssKiB(ann->Pid());

  ann->Send("hangup");
  ASSERT_TRUE(ann->ExpectPrefix("finished ")) << ann->Transcript();
  ASSERT_EQ(ann->Quit(), 0);
  const auto input = ReadPcm16Wav(microphone);
  const auto output = ReadPcm16Wav(speaker);
  ASSERT_TRUE(input && output);
  const Alignment echo = BestAlignment(Envelope(*input), Envelope(*output), 300);
  EXPECT_GT(echo.correlation, 0.6) << "round trip " << echo.lagWindows * 10 << " ms";
  EXPECT_LT(rssAfter - rssBefore, 2048) << rssBefore << " KiB before, " << rssAfter << " after";
}

}  // namespace
