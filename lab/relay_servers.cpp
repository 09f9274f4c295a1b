#include "lab/relay_servers.h"

#include "lab/lab_media.h"

#define ASIO_STANDALONE
#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using asio::ip::tcp;
using asio::ip::udp;

constexpr int kBindAttempts = 50;
constexpr size_t kReceiveBytes = 65536;
// The dialer reads each TCP channel once per poller pass and takes one read for one reply, so
// replies on a connection leave no sooner than this after the previous one.
constexpr auto kTcpReplySpacing = std::chrono::milliseconds(60);

asio::ip::address_v4 RelayAddress(int relay) {
  return asio::ip::address_v4(0x7F000001u + static_cast<uint32_t>(relay));
}

// The faults of one relay. Chunks in and out are counted apart: one count for both would line
// up with request and reply, and drop every reply at 50 %. A loss starts with a lost chunk and
// spreads the rest evenly, the same way after every change of the percentage.
class FaultGate {
 public:
  // A chunk received, or about to be sent, on a UDP port (udp) or a TCP connection.
  bool PassIn(bool udp) {
    std::lock_guard guard(lock_);
    return Pass(inCredit_, udp);
  }
  bool PassOut(bool udp) {
    std::lock_guard guard(lock_);
    // A reply lost here does not count towards a coming silence. The one that takes the count from
    // 1 to 0 still goes out, as the silence holds from the next chunk on; a count of 0 means none
    // is pending and is not decremented.
    if (!Pass(outCredit_, udp)) return false;
    if (repliesBeforeSilence_ > 0 && --repliesBeforeSilence_ == 0) silent_ = true;
    return true;
  }

  void SetSilent() {
    std::lock_guard guard(lock_);
    silent_ = true;
  }
  void SetUdpSilent() {
    std::lock_guard guard(lock_);
    udpSilent_ = true;
  }
  void SilenceAfterReplies(int replies) {
    std::lock_guard guard(lock_);
    repliesBeforeSilence_ = replies;
  }
  void SetDropPercent(int percent) {
    std::lock_guard guard(lock_);
    dropPercent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    inCredit_ = kFirstChunkLost;
    outCredit_ = kFirstChunkLost;
  }
  void Clear() {
    std::lock_guard guard(lock_);
    silent_ = false;
    udpSilent_ = false;
    repliesBeforeSilence_ = 0;
    dropPercent_ = 0;
    skewPpm_ = 0;
    jitterMs_ = 0;
  }
  void SetSkew(int ppm) {
    std::lock_guard guard(lock_);
    skewPpm_ = ppm;
    skewCredit_ = 0;
  }
  void SetJitter(int ms) {
    std::lock_guard guard(lock_);
    jitterMs_ = ms;
  }
  // A media chunk about to leave: skewed as the relay's clock is, and its delay in ms.
  int Media(std::vector<uint8_t>& chunk) {
    std::lock_guard guard(lock_);
    if (skewPpm_ != 0) {
      const FixedBuffer skewed = SkewServerMediaFrame(
          FixedBuffer(chunk.data(), static_cast<int>(chunk.size())), skewPpm_, skewCredit_);
      chunk.assign(skewed.Bytes(), skewed.Bytes() + skewed.Length());
    }
    return jitterMs_ > 0 ? std::uniform_int_distribution<int>(0, jitterMs_)(random_) : 0;
  }

  // "silent", or "drop30%" followed by ",udp-silent" and ",silent-after-N" where they apply.
  std::string Summary() const {
    std::lock_guard guard(lock_);
    if (silent_) return "silent";
    std::string text = "drop" + std::to_string(dropPercent_) + "%";
    if (udpSilent_) text += ",udp-silent";
    if (repliesBeforeSilence_ > 0) text += ",silent-after-" + std::to_string(repliesBeforeSilence_);
    if (skewPpm_ != 0) text += ",skew" + std::to_string(skewPpm_) + "ppm";
    if (jitterMs_ > 0) text += ",jitter" + std::to_string(jitterMs_) + "ms";
    return text;
  }

 private:
  // With this credit the next chunk is lost at any percentage above zero.
  static constexpr int kFirstChunkLost = 99;

  // Adds the percentage to the credit for each chunk and drops the chunk that takes it to 100 or
  // more, keeping the remainder. At 30 % the credit goes from 99 to 129, a loss, with 29 left; 59
  // and 89 pass, 119 is the next loss and leaves 19. At 100 % it swings between 99 and 199, so
  // nothing passes. The caller must hold the lock.
  bool Pass(int& credit, bool udp) {
    if (silent_ || (udp && udpSilent_)) return false;
    if (dropPercent_ <= 0) return true;
    credit += dropPercent_;
    if (credit >= 100) {
      credit -= 100;
      return false;
    }
    return true;
  }

  mutable std::mutex lock_;
  bool silent_ = false;
  bool udpSilent_ = false;
  int repliesBeforeSilence_ = 0;  // 0: no silence to come
  int dropPercent_ = 0;
  int inCredit_ = kFirstChunkLost;
  int outCredit_ = kFirstChunkLost;
  int skewPpm_ = 0;
  int64_t skewCredit_ = 0;
  int jitterMs_ = 0;
  // Seeded alike every run, so tests see the same delays.
  std::mt19937 random_{25};
};

}  // namespace

struct RelayServers::Impl {
  // Shared by the connections map and the handlers in flight, so buffer and socket live until the
  // last handler is done, even after Read has taken the connection off the map.
  struct TcpConnection {
    TcpConnection(tcp::socket s, int r, uint64_t n) : socket(std::move(s)), relay(r), number(n) {}
    tcp::socket socket;
    int relay;
    uint64_t number;
    std::array<uint8_t, kReceiveBytes> buffer{};
    std::deque<std::shared_ptr<std::vector<uint8_t>>> writes;
    // True from the start of a write to its completion. async_write may take several partial
    // sends, so a second one begun meanwhile could mix its bytes into the first.
    bool writing = false;
    bool flushPosted = false;
    std::chrono::steady_clock::time_point nextWriteAt{};
    std::unique_ptr<asio::steady_timer> spacing;
  };

  struct UdpPort {
    explicit UdpPort(asio::io_context& io) : socket(io) {}
    udp::socket socket;
    udp::endpoint peer;
    std::array<uint8_t, kReceiveBytes> buffer{};
  };

  struct Relay {
    explicit Relay(asio::io_context& io) : acceptor(io), registration(io), test(io) {}
    tcp::acceptor acceptor;
    UdpPort registration;
    UdpPort test;
    FaultGate gate;
    // Jittered media leaves in order: none before the one delayed ahead of it.
    std::chrono::steady_clock::time_point lastMediaDue{};
  };

  explicit Impl(LabLog& l) : log(l), tickTimer(io) {
    for (int r = 0; r < kRelayCount; ++r) relays.push_back(std::make_unique<Relay>(io));
  }

  // Opens the same TCP port on all three addresses. With 0 requested, the first relay takes the
  // number the system offers and the others must get that one too. If relay 0 gets 50123 and relay
  // 1 finds it in use, all are closed, as an open acceptor cannot be opened again, and the next
  // attempt draws a new number. A fixed port that fails gets no second try.
  bool BindTcp(int requested, int& chosen, std::string& error) {
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
      bool ok = true;
      int port = requested;
      for (int r = 0; r < kRelayCount && ok; ++r) {
        asio::error_code ec;
        tcp::acceptor& a = relays[r]->acceptor;
        a.open(tcp::v4(), ec);
        if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) a.bind(tcp::endpoint(RelayAddress(r), static_cast<uint16_t>(port)), ec);
        if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec && port == 0) port = a.local_endpoint().port();
        ok = !ec;
        if (ec) error = "tcp port " + std::to_string(port) + ": " + ec.message();
      }
      if (ok) {
        chosen = port;
        return true;
      }
      for (auto& relay : relays) {
        asio::error_code ignored;
        relay->acceptor.close(ignored);
      }
      if (requested != 0) return false;
    }
    return false;
  }

  bool BindUdp(UdpPort Relay::*which, int requested, int& chosen, std::string& error) {
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
      bool ok = true;
      int port = requested;
      for (int r = 0; r < kRelayCount && ok; ++r) {
        asio::error_code ec;
        udp::socket& s = ((*relays[r]).*which).socket;
        s.open(udp::v4(), ec);
        if (!ec) s.bind(udp::endpoint(RelayAddress(r), static_cast<uint16_t>(port)), ec);
        if (!ec && port == 0) port = s.local_endpoint().port();
        ok = !ec;
        if (ec) error = "udp port " + std::to_string(port) + ": " + ec.message();
      }
      if (ok) {
        chosen = port;
        return true;
      }
      for (auto& relay : relays) {
        asio::error_code ignored;
        ((*relay).*which).socket.close(ignored);
      }
      if (requested != 0) return false;
    }
    return false;
  }

  // Takes one connection and arms itself for the next. Connection numbers only go up, so a late
  // reply to a closed connection finds nothing in the map rather than a newer dialer.
  void Accept(int r) {
    relays[r]->acceptor.async_accept([this, r](asio::error_code ec, tcp::socket socket) {
      if (ec) return;
      const uint64_t number = nextConnection++;
      auto connection = std::make_shared<TcpConnection>(std::move(socket), r, number);
      connection->spacing = std::make_unique<asio::steady_timer>(io);
      connections[number] = connection;
      log.Line("   relay" + std::to_string(r + 1) + "/tcp#" + std::to_string(number) +
               " connected");
      Read(connection);
      Accept(r);
    });
  }

  void Read(const std::shared_ptr<TcpConnection>& c) {
    c->socket.async_read_some(asio::buffer(c->buffer), [this, c](asio::error_code ec, size_t n) {
      if (ec) {
        log.Line("   relay" + std::to_string(c->relay + 1) + "/tcp#" + std::to_string(c->number) +
                 " closed");
        asio::error_code ignored;
        c->socket.close(ignored);
        // Ends a wait begun in WriteNext, whose handler would otherwise hold the connection until
        // the spacing ran out.
        c->spacing->cancel();
        connections.erase(c->number);
        return;
      }
      if (relays[c->relay]->gate.PassIn(false)) {
        ChannelRef from;
        from.relay = c->relay;
        from.kind = ChannelKind::Tcp;
        from.connection = c->number;
        onChunk(from, FixedBuffer(c->buffer.data(), static_cast<int>(n)));
      }
      Read(c);
    });
  }

  void Receive(int r, ChannelKind kind) {
    UdpPort& p = kind == ChannelKind::Udp ? relays[r]->registration : relays[r]->test;
    p.socket.async_receive_from(
        asio::buffer(p.buffer), p.peer, [this, r, kind, &p](asio::error_code ec, size_t n) {
          // Aborted means that the socket was closed, so the loop ends. After another error, such
          // as a report that an earlier datagram was not delivered, the port goes on listening.
          if (ec == asio::error::operation_aborted) return;
          if (!ec && relays[r]->gate.PassIn(true)) {
            ChannelRef from;
            from.relay = r;
            from.kind = kind;
            from.address = p.peer.address().to_v4().to_uint();
            from.port = p.peer.port();
            onChunk(from, FixedBuffer(p.buffer.data(), static_cast<int>(n)));
          }
          Receive(r, kind);
        });
  }

  void ArmTick() {
    // Counted from the end of the tick handler, so a slow tick delays the next one and does not
    // overlap it.
    tickTimer.expires_after(std::chrono::milliseconds(tickMs));
    tickTimer.async_wait([this](asio::error_code ec) {
      if (ec) return;
      onTick();
      ArmTick();
    });
  }

  // Media chunks (a zero first byte) take the relay's skew and jitter, then go out as any other.
  void SendNow(const ChannelRef& channel, const std::shared_ptr<std::vector<uint8_t>>& bytes) {
    if (channel.relay < 0 || channel.relay >= kRelayCount) return;
    Relay& relay = *relays[channel.relay];
    if (bytes->empty() || (*bytes)[0] != 0) return Deliver(channel, bytes);
    const int delayMs = relay.gate.Media(*bytes);
    const auto now = std::chrono::steady_clock::now();
    const auto due = std::max(now + std::chrono::milliseconds(delayMs), relay.lastMediaDue);
    if (due <= now) return Deliver(channel, bytes);
    relay.lastMediaDue = due;
    auto timer = std::make_shared<asio::steady_timer>(io, due);
    timer->async_wait([this, channel, bytes, timer](asio::error_code ec) {
      if (!ec) Deliver(channel, bytes);
    });
  }

  void Deliver(const ChannelRef& channel, const std::shared_ptr<std::vector<uint8_t>>& bytes) {
    Relay& relay = *relays[channel.relay];
    if (channel.kind == ChannelKind::Tcp) {
      const auto it = connections.find(channel.connection);
      if (it == connections.end() || !relay.gate.PassOut(false)) return;
      const auto c = it->second;
      c->writes.push_back(bytes);
      if (joinTcpReplies.load()) {
        // Replies queued by the same handler are still to come: write once they are all in.
        if (!c->flushPosted) {
          c->flushPosted = true;
          asio::post(io, [this, c] {
            c->flushPosted = false;
            WriteNext(c);
          });
        }
      } else {
        WriteNext(c);
      }
      return;
    }
    if (!relay.gate.PassOut(true)) return;
    udp::socket& socket =
        channel.kind == ChannelKind::Udp ? relay.registration.socket : relay.test.socket;
    const udp::endpoint to(asio::ip::address_v4(channel.address), channel.port);
    socket.async_send_to(asio::buffer(*bytes), to, [bytes](asio::error_code, size_t) {});
  }

  // Starts the next write on the connection: one reply, no sooner than kTcpReplySpacing after
  // the previous one; or, while replies are joined, everything queued in one write at once.
  void WriteNext(const std::shared_ptr<TcpConnection>& c) {
    if (c->writing || c->writes.empty() || !c->socket.is_open()) return;
    const bool join = joinTcpReplies.load();
    const auto now = std::chrono::steady_clock::now();
    if (!join && now < c->nextWriteAt) {
      // Setting the expiry cancels a wait already pending, whose handler then gets an error and
      // does nothing. Several replies queued within the 60 ms thus share one live wait.
      c->spacing->expires_at(c->nextWriteAt);
      c->spacing->async_wait([this, c](asio::error_code ec) {
        if (!ec) WriteNext(c);
      });
      return;
    }
    auto bytes = c->writes.front();
    c->writes.pop_front();
    if (join) {
      auto joined = std::make_shared<std::vector<uint8_t>>(*bytes);
      for (const auto& more : c->writes) joined->insert(joined->end(), more->begin(), more->end());
      c->writes.clear();
      bytes = joined;
    }
    c->writing = true;
    c->nextWriteAt = now + kTcpReplySpacing;
    asio::async_write(c->socket, asio::buffer(*bytes),
                      [this, c, bytes](asio::error_code ec, size_t) {
                        c->writing = false;
                        if (!ec) WriteNext(c);
                      });
  }

  LabLog& log;
  asio::io_context io;
  asio::steady_timer tickTimer;
  std::vector<std::unique_ptr<Relay>> relays;
  std::map<uint64_t, std::shared_ptr<TcpConnection>> connections;
  uint64_t nextConnection = 1;
  std::atomic<bool> joinTcpReplies{false};
  ChunkHandler onChunk;
  TickHandler onTick;
  int tickMs = 20;
  int tcpPort = 0;
  int udpPort = 0;
  int testPort = 0;
  std::thread thread;
};

RelayServers::RelayServers(LabLog& log) : impl_(std::make_unique<Impl>(log)) {}

RelayServers::~RelayServers() {
  Stop();
}

bool RelayServers::Start(int tcpPort, int udpPort, int testPort, ChunkHandler onChunk,
                         TickHandler onTick, int tickMs, std::string& error) {
  Impl& d = *impl_;
  if (!d.BindTcp(tcpPort, d.tcpPort, error) ||
      !d.BindUdp(&Impl::Relay::registration, udpPort, d.udpPort, error) ||
      !d.BindUdp(&Impl::Relay::test, testPort, d.testPort, error)) {
    return false;
  }
  d.onChunk = std::move(onChunk);
  d.onTick = std::move(onTick);
  d.tickMs = tickMs;
  for (int r = 0; r < kRelayCount; ++r) {
    d.Accept(r);
    d.Receive(r, ChannelKind::Udp);
    d.Receive(r, ChannelKind::Test);
  }
  d.ArmTick();
  d.thread = std::thread([&d] { d.io.run(); });
  return true;
}

// Without a running thread, as on a second call, it returns at once. The connections are cleared
// after the join, when no handler can be using the map. It must not be called from a handler,
// since the network thread cannot join itself.
void RelayServers::Stop() {
  Impl& d = *impl_;
  if (!d.thread.joinable()) return;
  d.io.stop();
  d.thread.join();
  d.connections.clear();
}

int RelayServers::TcpPort() const {
  return impl_->tcpPort;
}
int RelayServers::UdpPort() const {
  return impl_->udpPort;
}
int RelayServers::TestPort() const {
  return impl_->testPort;
}

// The copy is made before returning, so the caller may reuse its buffer at once; replies sent from
// one thread keep their order.
void RelayServers::Send(const ChannelRef& channel, const FixedBuffer& bytes) {
  auto copy = std::make_shared<std::vector<uint8_t>>(bytes.Bytes(), bytes.Bytes() + bytes.Length());
  asio::post(impl_->io, [d = impl_.get(), channel, copy] { d->SendNow(channel, copy); });
}

void RelayServers::SetSilent(int relay) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.SetSilent();
}

void RelayServers::SetUdpSilent(int relay) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.SetUdpSilent();
}

void RelayServers::SilenceAfterReplies(int relay, int replies) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.SilenceAfterReplies(replies);
}

void RelayServers::SetDropPercent(int relay, int percent) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.SetDropPercent(percent);
}

void RelayServers::SetSkewPpm(int relay, int ppm) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.SetSkew(ppm);
}

void RelayServers::SetMediaJitterMs(int relay, int ms) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.SetJitter(ms);
}

void RelayServers::ClearFaults(int relay) {
  if (relay >= 0 && relay < kRelayCount) impl_->relays[relay]->gate.Clear();
}

void RelayServers::SetJoinTcpReplies(bool join) {
  impl_->joinTcpReplies.store(join);
}

std::string RelayServers::FaultSummary() const {
  std::string text;
  for (int r = 0; r < kRelayCount; ++r) {
    if (!text.empty()) text += " ";
    text += "relay" + std::to_string(r + 1) + "=" + impl_->relays[r]->gate.Summary();
  }
  return text + (impl_->joinTcpReplies.load() ? " tcp=join" : " tcp=apart");
}
