#include "tests/net/net_test_support.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace {

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  address.sin_port = htons(port);
  return address;
}

// Binds a new socket of type to 127.0.0.1 on a free port; returns the socket and the port.
int BoundSocket(int type, uint16_t& port) {
  const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0);
  if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  // Binding to port 0 lets the kernel choose, so the real port must be read back, in network byte
  // order.
  socklen_t length = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return socket;
}

// Waits at most 10 ms. An error or hang-up also counts as readable, so the caller's next call on
// the socket meets it.
bool Readable(int socket) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, 10) > 0;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // The condition is tested before the deadline, so it runs at least once, and one that already
  // holds succeeds without sleeping.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The iterator's own descriptor is counted too. It adds the same amount to every call, so compare
// two counts rather than reading one as absolute.
int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

FixedBuffer Bytes(const std::string& text) {
  return FixedBuffer(text.data(), static_cast<int>(text.size()));
}

// The sign of id carries the result: value 1 is recorded as 1 on success and as -1 on failure.
void RecordingListener::OnPollerReady(bool ok, int value) {
  Record({PollerEvent::Kind::Ready, ok ? value : -value, {}});
}

void RecordingListener::OnConnectionClosed(int id, uint32_t request) {
  Record({PollerEvent::Kind::Closed, id, {}, request});
}

void RecordingListener::OnConnectionFailed(int id, uint32_t request) {
  Record({PollerEvent::Kind::Failed, id, {}, request});
}

void RecordingListener::OnData(int id, const FixedBuffer& data, int length, uint32_t request) {
  EXPECT_EQ(data.Length(), length);
  Record({PollerEvent::Kind::Data, id, std::string(data.View()), request});
}

void RecordingListener::Record(PollerEvent event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Notifying after the lock is released lets the woken waiter take the mutex at once.
  changed_.notify_all();
}

// The condition runs with mutex_ held, so it must not call Events, Count or DataOf, which lock the
// same non-recursive mutex.
bool RecordingListener::WaitFor(
    const std::function<bool(const std::vector<PollerEvent>&)>& condition) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kDeadline, [&] { return condition(events_); });
}

bool RecordingListener::WaitForData(int id, const std::string& text) {
  return WaitFor([&](const std::vector<PollerEvent>& events) {
    // Joins the deliveries first, because a stream may arrive as "ans" and "wer". Text delivered
    // earlier also matches, so a test needs a distinct text for each wait.
    std::string all;
    for (const PollerEvent& e : events) {
      if (e.kind == PollerEvent::Kind::Data && e.id == id) all += e.data;
    }
    return all.find(text) != std::string::npos;
  });
}

bool RecordingListener::WaitForCount(PollerEvent::Kind kind, int id, int count) {
  return WaitFor([&](const std::vector<PollerEvent>& events) {
    int seen = 0;
    for (const PollerEvent& e : events) seen += (e.kind == kind && e.id == id) ? 1 : 0;
    // More events than asked for also satisfy this; a test for an exact number must check Count
    // afterwards.
    return seen >= count;
  });
}

std::vector<PollerEvent> RecordingListener::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

int RecordingListener::Count(PollerEvent::Kind kind, int id) const {
  int count = 0;
  for (const PollerEvent& e : Events()) count += (e.kind == kind && e.id == id) ? 1 : 0;
  return count;
}

std::string RecordingListener::DataOf(int id) const {
  std::string all;
  for (const PollerEvent& e : Events()) {
    if (e.kind == PollerEvent::Kind::Data && e.id == id) all += e.data;
  }
  return all;
}

std::function<void(const std::string&)> MessageLog::Sink() {
  // The sink captures this, so the log must outlive whoever holds the sink. PollerTest declares
  // its log before its poller for that reason.
  return [this](const std::string& text) {
    std::lock_guard lock(mutex_);
    messages_.push_back(text);
  };
}

std::vector<std::string> MessageLog::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

bool MessageLog::Contains(const std::string& text) const {
  for (const std::string& m : Messages()) {
    if (m == text) return true;
  }
  return false;
}

UdpEchoPeer::UdpEchoPeer() {
  socket_ = BoundSocket(SOCK_DGRAM, port_);
  thread_ = std::thread([this] { Run(); });
}

UdpEchoPeer::~UdpEchoPeer() {
  // The thread uses the socket until it is joined, so closing comes last.
  stop_ = true;
  thread_.join();
  close(socket_);
}

void UdpEchoPeer::Run() {
  // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
  std::vector<char> area(70000);
  while (!stop_) {
    if (!Readable(socket_)) continue;
    sockaddr_in source{};
    socklen_t length = sizeof source;
    const ssize_t count = recvfrom(socket_, area.data(), area.size(), 0,
                                   reinterpret_cast<sockaddr*>(&source), &length);
    if (count < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Stored before the echo is sent: once a test has seen the echo, Received and LastSource
      // already cover that datagram.
      received_.emplace_back(area.data(), static_cast<size_t>(count));
      lastSource_ = source;
    }
    sendto(socket_, area.data(), static_cast<size_t>(count), 0,
           reinterpret_cast<sockaddr*>(&source), length);
  }
}

std::vector<std::string> UdpEchoPeer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool UdpEchoPeer::WaitForReceived(size_t count) {
  return WaitUntil([&] { return Received().size() >= count; });
}

sockaddr_in UdpEchoPeer::LastSource() const {
  std::lock_guard lock(mutex_);
  return lastSource_;
}

void UdpEchoPeer::SendTo(const sockaddr_in& target, const std::string& bytes) {
  sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
         sizeof target);
}

TcpPeer::TcpPeer() {
  listener_ = BoundSocket(SOCK_STREAM, port_);
  listen(listener_, 16);
  thread_ = std::thread([this] { Run(); });
}

TcpPeer::~TcpPeer() {
  stop_ = true;
  thread_.join();
  for (const Connection& c : connections_) {
    if (c.socket >= 0) close(c.socket);
  }
  close(listener_);
}

void TcpPeer::Run() {
  while (!stop_) {
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Taking the whole list under the lock lets the tasks run without it, which Close needs
      // because its task locks mutex_ itself.
      tasks.swap(tasks_);
      for (const Connection& c : connections_) {
        // poll ignores a negative descriptor. Keeping the entry preserves the mapping of
        // watched[i] to connections_[i - 1].
        watched.push_back({c.closedByPeer ? -1 : c.socket, POLLIN, 0});
      }
    }
    for (const auto& task : tasks) task();
    // A task may have closed a socket that watched still names, so the list is rebuilt before
    // polling.
    if (!tasks.empty() || poll(watched.data(), watched.size(), 10) <= 0) continue;

    if (watched[0].revents & POLLIN) {
      const int accepted = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(mutex_);
      if (accepted >= 0) connections_.push_back({accepted, {}, false});
    }
    for (size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      char area[4096];
      const ssize_t count = recv(watched[i].fd, area, sizeof area, 0);
      std::lock_guard lock(mutex_);
      if (count > 0) {
        connections_[i - 1].received.append(area, static_cast<size_t>(count));
      } else {
        // An end of stream (0) and an error (-1) both land here. The socket itself stays open
        // until Close or the destructor.
        connections_[i - 1].closedByPeer = true;
      }
    }
  }
}

// Blocks the caller until the task has run or the deadline passes. Calling it from the peer's own
// thread would stall, as that thread is the one that runs tasks.
void TcpPeer::RunOnPeerThread(std::function<void()> task) {
  std::atomic<bool> done{false};
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back([&, task = std::move(task)] {
      task();
      done = true;
    });
  }
  WaitUntil([&] { return done.load(); });
}

int TcpPeer::Connections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(connections_.size());
}

// An index not accepted yet gives an empty string, so WaitForReceived can start before the
// connection exists.
std::string TcpPeer::Received(int connection) const {
  std::lock_guard lock(mutex_);
  return connection < static_cast<int>(connections_.size()) ? connections_[connection].received
                                                            : std::string();
}

bool TcpPeer::WaitForReceived(int connection, const std::string& text) {
  return WaitUntil([&] { return Received(connection).find(text) != std::string::npos; });
}

bool TcpPeer::IsClosedByPeer(int connection) const {
  std::lock_guard lock(mutex_);
  return connections_.at(static_cast<size_t>(connection)).closedByPeer;
}

void TcpPeer::Send(int connection, const std::string& bytes) {
  RunOnPeerThread([this, connection, bytes] {
    // Needs no lock, as connections_ changes only on this thread. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    send(connections_.at(static_cast<size_t>(connection)).socket, bytes.data(), bytes.size(),
         MSG_NOSIGNAL);
  });
}

void TcpPeer::Close(int connection) {
  RunOnPeerThread([this, connection] {
    std::lock_guard lock(mutex_);
    Connection& c = connections_.at(static_cast<size_t>(connection));
    close(c.socket);
    // The entry stays so later indices hold, and -1 keeps the destructor from closing the
    // descriptor again.
    c.socket = -1;
    c.closedByPeer = true;
  });
}

void TcpPeer::Reset(int connection) {
  RunOnPeerThread([this, connection] {
    std::lock_guard lock(mutex_);
    Connection& c = connections_.at(static_cast<size_t>(connection));
    const linger abort{1, 0};
    setsockopt(c.socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(c.socket);
    c.socket = -1;
    c.closedByPeer = true;
  });
}

StuckListener::StuckListener() {
  listener_ = BoundSocket(SOCK_STREAM, port_);
  // With a backlog of 0 the accept queue holds one connection; the filler takes it, and the
  // handshakes of later connects are dropped until something is accepted.
  listen(listener_, 0);
  filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(port_);
  // Succeeds without an accept, since the kernel completes the handshake and queues the
  // connection.
  if (connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot fill the accept queue");
  }
}

std::string StuckListener::ReleaseAndRead(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  auto acceptNext = [&] {
    while (!Readable(listener_) && std::chrono::steady_clock::now() < deadline) {
    }
    return accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  };
  // The queue is first in, first out, so the filler comes out first and makes room for the stuck
  // connection.
  const int filler = acceptNext();
  const int released = acceptNext();
  std::string received;
  while (released >= 0 && received.size() < count && std::chrono::steady_clock::now() < deadline) {
    char area[256];
    if (!Readable(released)) continue;
    const ssize_t n = recv(released, area, sizeof area, 0);
    if (n <= 0) break;
    received.append(area, static_cast<size_t>(n));
  }
  for (int socket : {filler, released}) {
    if (socket >= 0) close(socket);
  }
  return received;
}

StuckListener::~StuckListener() {
  close(filler_);
  close(listener_);
}

RefusingPort::RefusingPort() {
  // Without a listen call the kernel answers a connect with a reset, so it fails promptly instead
  // of hanging as with StuckListener.
  socket_ = BoundSocket(SOCK_STREAM, port_);
}

RefusingPort::~RefusingPort() {
  close(socket_);
}
