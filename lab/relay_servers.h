// RelayServers: the sockets of the lab's three relays, 127.0.0.1, 127.0.0.2 and 127.0.0.3,
// each with a TCP port, a UDP registration port and a UDP test port (the same three numbers on
// all three addresses, as the portal gives one TCPPORT and one UDPPORT for every relay).
//
// It runs its own network thread, hands every received datagram or TCP read to the chunk
// handler as one chunk, calls the tick handler at a fixed period, and sends what the soft-switch
// gives it (one datagram or one TCP write per Send). On a TCP connection the writes leave one
// at a time, each no sooner than 60 ms after the previous one, as the operator keeps its replies
// apart for a dialer that reads once per poller pass. Faults per relay: silent (nothing in or
// out), silent on its UDP ports only, silent once it has sent a number of replies, or dropping a
// share of the chunks in each direction (spread evenly, not at random, so tests see the same
// losses each run), media sent with a clock skew or a random delay per chunk; and for every relay,
// joining the replies queued together on a TCP connection into one write, so a dialer's split of
// TCP reads can be tried. This is the one file of the lab that uses Asio.
//
// Threads: Start and Stop from the owner's thread; Send and the fault setters from any thread.
// The handlers run on the network thread, one at a time. The handlers' targets must outlive
// Stop().
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lab/lab_log.h"
#include "lab/soft_switch.h"

class RelayServers final : public RelayTransport {
 public:
  using ChunkHandler = std::function<void(const ChannelRef& from, const FixedBuffer& chunk)>;
  using TickHandler = std::function<void()>;

  static constexpr int kRelayCount = 3;

  explicit RelayServers(LabLog& log);
  ~RelayServers() override;
  RelayServers(const RelayServers&) = delete;
  RelayServers& operator=(const RelayServers&) = delete;

  // Binds the ports (0 picks free ones) on the three addresses and starts the network thread.
  bool Start(int tcpPort, int udpPort, int testPort, ChunkHandler onChunk, TickHandler onTick,
             int tickMs, std::string& error);
  void Stop();

  int TcpPort() const;
  int UdpPort() const;
  int TestPort() const;

  void Send(const ChannelRef& channel, const FixedBuffer& bytes) override;

  // relay is 0…2. Each fault adds to those already set; ClearFaults ends them all.
  void SetSilent(int relay);
  // Nothing in or out on the relay's UDP registration and test ports; TCP as before.
  void SetUdpSilent(int relay);
  // The relay sends `replies` more chunks, then falls silent as SetSilent makes it.
  void SilenceAfterReplies(int relay, int replies);
  // Loses percent of the chunks in each direction, the first of them at once.
  void SetDropPercent(int relay, int percent);
  // The relay's media out runs ppm parts per million fast or slow: a coded frame repeated or
  // left out as often as that takes (SkewServerMediaFrame).
  void SetSkewPpm(int relay, int ppm);
  // Each media chunk out waits a random 0 to ms milliseconds, and none overtakes another.
  void SetMediaJitterMs(int relay, int ms);
  void ClearFaults(int relay);
  // True: the replies queued together on a TCP connection leave in one write, without spacing.
  void SetJoinTcpReplies(bool join);
  std::string FaultSummary() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
