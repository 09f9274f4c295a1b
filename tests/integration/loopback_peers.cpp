#include "tests/integration/loopback_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "provisioning/relay_wrapping.h"

namespace {

int BoundSocket(int type, uint16_t& port) {
  const int s = socket(AF_INET, type, 0);
  const int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, which makes bind choose a free one; getsockname then tells which.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

// A hang-up or an error counts as readable too, and the following accept or recv reports it. A
// timeout gives false.
bool Readable(int s, int timeoutMs) {
  pollfd p{s, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

FixedBuffer Bytes(const std::string& s) {
  return FixedBuffer(s.data(), static_cast<int>(s.size()));
}
std::string Text(const FixedBuffer& b) {
  return std::string(b.Ptr(), b.Length());
}

// Each colon or closing bracket ends a field, and other bytes are skipped, so an empty or purely
// textual field counts as 0 and keeps the later indexes in place. From position 10,
// "[REGIMAGE:4:5:6:7]" gives 4, 5, 6 and 7.
std::vector<uint32_t> Numbers(const std::string& message, size_t from) {
  std::vector<uint32_t> numbers;
  uint32_t value = 0;
  for (size_t i = from; i < message.size(); ++i) {
    if (message[i] == ':' || message[i] == ']') {
      numbers.push_back(value);
      value = 0;
    } else if (message[i] >= '0' && message[i] <= '9') {
      value = value * 10 + static_cast<uint32_t>(message[i] - '0');
    }
  }
  return numbers;
}

}  // namespace

OneShotWebServer::OneShotWebServer(std::function<std::string(const std::string&)> reply)
    : reply_(std::move(reply)) {
  listener_ = BoundSocket(SOCK_STREAM, port_);
  // Listening starts before the thread does, so a client can connect as soon as the constructor
  // returns.
  listen(listener_, 8);
  thread_ = std::thread([this] { Serve(); });
}

OneShotWebServer::~OneShotWebServer() {
  stop_ = true;
  thread_.join();
  // The thread uses this socket until it ends, so closing has to wait for the join.
  close(listener_);
}

std::vector<std::string> OneShotWebServer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void OneShotWebServer::Serve() {
  while (!stop_) {
    if (!Readable(listener_, 50)) continue;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::string request;
    char buffer[2048];
    // Reads up to the blank line that ends the headers. A client silent for two seconds ends the
    // wait, and what came so far is logged and answered.
    while (request.find("\r\n\r\n") == std::string::npos && Readable(connection, 2000)) {
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard guard(lock_);
      // Logged before the reply goes out, so a test that sees the effect of a reply also finds its
      // request.
      requests_.push_back(request);
    }
    const std::string reply = reply_(request);
    for (size_t sent = 0; sent < reply.size();) {
      // send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the client into an error return; the signal would end the whole test program.
      const ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // Closing marks the end of the reply for a client that was given no content length.
    close(connection);
  }
}

// The prefix is worked out once and put on outgoing messages by Wrap; for incoming ones the length
// is enough.
UdpRelay::UdpRelay(int prefixLength, std::string key, std::string prefixSource, Answers answers)
    : prefixLength_(prefixLength),
      key_(std::move(key)),
      prefix_(Text(RelayPrefixOf(Bytes(prefixSource), prefixLength))),
      answers_(answers) {
  regSocket_ = BoundSocket(SOCK_DGRAM, regPort_);
  testSocket_ = BoundSocket(SOCK_DGRAM, testPort_);
  thread_ = std::thread([this] { Serve(); });
}

UdpRelay::~UdpRelay() {
  stop_ = true;
  thread_.join();
  close(regSocket_);
  close(testSocket_);
}

std::vector<std::string> UdpRelay::Received() const {
  std::lock_guard guard(lock_);
  return received_;
}

std::string UdpRelay::Wrap(const std::string& message) const {
  return Text(WrapRelayMessage(Bytes(message), Bytes(prefix_), Bytes(key_)));
}

// Goes to whoever last wrote to the registration port, and does nothing before anyone has.
void UdpRelay::SendRaw(const std::string& bytes) {
  std::lock_guard guard(lock_);
  if (lastPeer_.empty()) return;
  sendto(regSocket_, bytes.data(), bytes.size(), 0,
         reinterpret_cast<const sockaddr*>(lastPeer_.data()),
         static_cast<socklen_t>(lastPeer_.size()));
}

void UdpRelay::Send(const std::string& message) {
  SendRaw(Wrap(message));
}

void UdpRelay::Serve() {
  while (!stop_) {
    pollfd sockets[2] = {{regSocket_, POLLIN, 0}, {testSocket_, POLLIN, 0}};
    if (poll(sockets, 2, 50) <= 0) continue;
    for (const auto& ready : sockets) {
      if (!(ready.revents & POLLIN)) continue;
      char buffer[5000];
      sockaddr_in peer{};
      socklen_t peerLength = sizeof peer;
      const ssize_t n = recvfrom(ready.fd, buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&peer), &peerLength);
      if (n <= 0) continue;
      const std::string message = Text(
          UnwrapRelayMessage(FixedBuffer(buffer, static_cast<int>(n)), prefixLength_, Bytes(key_)));
      // Keeps the message up to its first closing bracket and drops what follows. Without a
      // bracket, npos + 1 wraps to 0 and an empty text is logged.
      std::string text = message.substr(0, message.find(']') + 1);
      {
        std::lock_guard guard(lock_);
        received_.push_back(text);
        // Datagrams on the test port do not change the address that Send uses.
        if (ready.fd == regSocket_) {
          const auto* p = reinterpret_cast<const uint8_t*>(&peer);
          lastPeer_.assign(p, p + peerLength);
        }
      }
      if (answers_ != Answers::None) Answer(ready.fd, text, &peer, peerLength);
    }
  }
}

void UdpRelay::Answer(int s, const std::string& message, const void* peer, unsigned peerLength) {
  std::vector<std::string> replies;
  if (message.rfind("[GETTICKET:", 0) == 0) {
    // Derived from the same ticket text that is sent, so tests can address the agent with the key
    // it works out for itself.
    userKey_ = DeriveUserKey(FixedBuffer("LOOPTICKET"));
    replies.push_back("[TICKET:1:77:LOOPTICKET]");
  } else if (answers_ == Answers::TicketsOnly) {
    // Ticket requests were handled above, so in this mode everything else goes unanswered.
    return;
  } else if (message.rfind("[REGIMAGE:", 0) == 0 || message.rfind("[IMAGE:", 0) == 0) {
    const auto n = Numbers(message, message.find(':') + 1);
    // Echoes the first, third and fourth numbers: "[IMAGE:1:5:77:20:3:0:0:::]" is answered with
    // "[ACK:1:5:77:20]".
    replies.push_back("[ACK:" + std::to_string(n[0]) + ":5:" + std::to_string(n[2]) + ":" +
                      std::to_string(n[3]) + "]");
    // A zero sequence_ means that no image has been sent yet, so a repeated registration is
    // acknowledged without a second one.
    if (message.rfind("[REGIMAGE:", 0) == 0 && sequence_ == 0) {
      sequence_ = n[3] + 20;
      replies.push_back("[IMAGE:1:5:" + std::to_string(n[2]) + ":" + std::to_string(sequence_) +
                        ":2:0:0:::]");
    }
  } else if (message.rfind("[CHANNELTEST:", 0) == 0) {
    // 13 is the length of "[CHANNELTEST:", so the numbers start right after it and the fourth is
    // echoed.
    const auto n = Numbers(message, 13);
    replies.push_back("[CHANNELOK:1:2:3:" + std::to_string(n[3]) + "]");
  }
  for (const auto& reply : replies) {
    const std::string wrapped = Wrap(reply);
    sendto(s, wrapped.data(), wrapped.size(), 0, static_cast<const sockaddr*>(peer), peerLength);
  }
}
