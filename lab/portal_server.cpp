#include "lab/portal_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kPollMs = 100;
constexpr size_t kLongestRequest = 16384;
constexpr int kRequestWaitMs = 5000;

// The target of "GET target HTTP/1.x"; empty when the request line is not a GET.
std::string RequestTarget(const std::string& request) {
  if (request.compare(0, 4, "GET ") != 0) return {};
  const size_t end = request.find(' ', 4);
  const size_t lineEnd = request.find("\r\n");
  if (end == std::string::npos || end > lineEnd) return {};
  return request.substr(4, end - 4);
}

}  // namespace

PortalServer::~PortalServer() {
  Stop();
}

bool PortalServer::Start(int port, Handler handler, std::string& error) {
  handler_ = std::move(handler);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Only SO_REUSEADDR, to rebind a port whose old connections linger; a port another process
  // listens on stays refused.
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " (in use, or not allowed)";
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  stop_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void PortalServer::Stop() {
  if (!acceptThread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    stop_ = true;
    // Wakes a connection thread that waits in a write.
    for (Connection& c : connections_) {
      if (c.socket >= 0) shutdown(c.socket, SHUT_RDWR);
    }
  }
  stopping_.notify_all();
  acceptThread_.join();
  for (Connection& c : connections_) {
    if (c.thread.joinable()) c.thread.join();
  }
  connections_.clear();
  close(listener_);
  listener_ = -1;
}

void PortalServer::AcceptLoop() {
  for (;;) {
    {
      std::lock_guard guard(lock_);
      if (stop_) return;
      ReapLocked();
    }
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard guard(lock_);
    if (stop_) {
      close(socket);
      return;
    }
    Connection& c = connections_.emplace_back();
    c.socket = socket;
    c.thread = std::thread([this, &c] { Serve(c); });
  }
}

void PortalServer::ReapLocked() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

bool PortalServer::Pause(int ms) {
  std::unique_lock guard(lock_);
  return !stopping_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stop_; });
}

bool PortalServer::WriteAll(int socket, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

void PortalServer::Serve(Connection& connection) {
  const int socket = connection.socket;
  std::string request;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kLongestRequest &&
         std::chrono::steady_clock::now() < deadline && Pause(0)) {
    pollfd p{socket, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }

  bool reset = false;
  if (request.find("\r\n\r\n") != std::string::npos) {
    const PortalAnswer answer = handler_(RequestTarget(request));
    const PortalDialect& d = answer.dialect;
    reset = d.reset;
    const size_t bodyLength =
        d.cutBytes >= 0 && static_cast<size_t>(d.cutBytes) < answer.body.size()
            ? static_cast<size_t>(d.cutBytes)
            : answer.body.size();
    const std::string reply =
        PortalReplyHead(d, answer.status, answer.body.size()) + answer.body.substr(0, bodyLength);
    const size_t piece = d.pieceBytes > 0 ? static_cast<size_t>(d.pieceBytes) : reply.size();
    for (size_t at = 0; at < reply.size(); at += piece) {
      if (at > 0 && !Pause(d.pieceGapMs)) break;
      if (!WriteAll(socket, reply.data() + at, std::min(piece, reply.size() - at))) break;
    }
    // Held: the connection stays until the dialer gives it up (or the lab stops).
    while (d.hold && Pause(0)) {
      pollfd p{socket, POLLIN, 0};
      if (poll(&p, 1, kPollMs) <= 0) continue;
      char buffer[256];
      if (recv(socket, buffer, sizeof buffer, 0) <= 0) break;
    }
  }

  if (reset) {
    const linger abort{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    // The ordinary close: the dialer reads the end of the reply, then closes its side.
    shutdown(socket, SHUT_WR);
    pollfd p{socket, POLLIN, 0};
    char buffer[256];
    bool open = true;
    while (open) open = poll(&p, 1, kPollMs * 10) > 0 && recv(socket, buffer, sizeof buffer, 0) > 0;
  }
  std::lock_guard guard(lock_);
  close(socket);
  connection.socket = -1;
  connection.done = true;
}
