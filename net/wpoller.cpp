#include "wpoller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "network_error.h"

namespace {

constexpr int kOpenPayloadLength = 8;
constexpr auto kIdlePause = std::chrono::milliseconds(500);
constexpr auto kPassPause = std::chrono::milliseconds(50);
constexpr auto kWaitFailurePause = std::chrono::milliseconds(100);

constexpr char kQueueOverflowed[] = "Request Queue overflowed";

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = htonl(address);
  result.sin_port = htons(port);
  return result;
}

// The error a non-blocking connect ended with, 0 while it has none.
int PendingSocketError(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

WPoller::WPoller(const MonotonicClock& clock, const HostResolver& resolver, MessageSink showMessage)
    : clock_(clock),
      resolver_(resolver),
      showMessage_(std::move(showMessage)),
      receiveArea_(kReadSize + 1000) {
  ResetTable();
}

WPoller::~WPoller() {
  Join();
  std::lock_guard lock(queueLock_);
  ResetTable();
}

bool WPoller::Start() {
  StartThread();
  return true;
}

bool WPoller::Enqueue(int id, RequestKind kind, int tag, const void* payload, int length,
                      int delayMs) {
  std::lock_guard lock(queueLock_);
  const auto dueMs = static_cast<uint32_t>(clock_.NowMs() + delayMs);
  return requestQueue_.Post(id, static_cast<uint16_t>(kind), tag, payload, length, dueMs);
}

bool WPoller::Post(int id, RequestKind kind, int tag, const void* payload, int length,
                   int delayMs) {
  if (Enqueue(id, kind, tag, payload, length, delayMs)) return true;
  showMessage_(kQueueOverflowed);
  return false;
}

bool WPoller::PostHttpGet(int id, const FixedBuffer& url, int tag, int delayMs) {
  return Post(id, RequestKind::HttpGet, tag, url.Bytes(), url.Length(), delayMs);
}

bool WPoller::PostSend(int id, const FixedBuffer& bytes, int tag, int delayMs) {
  return Post(id, RequestKind::Send, tag, bytes.Bytes(), bytes.Length(), delayMs);
}

bool WPoller::PostOpen(RequestKind kind, int id, uint32_t address, uint16_t port, uint16_t spare) {
  const uint8_t payload[kOpenPayloadLength] = {
      static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
      static_cast<uint8_t>(address >> 8),  static_cast<uint8_t>(address),
      static_cast<uint8_t>(port >> 8),     static_cast<uint8_t>(port),
      static_cast<uint8_t>(spare >> 8),    static_cast<uint8_t>(spare)};
  return Post(id, kind, 0, payload, kOpenPayloadLength, 0);
}

bool WPoller::PostOpenTcp(int id, uint32_t address, uint16_t port, uint16_t spare) {
  return PostOpen(RequestKind::OpenTcp, id, address, port, spare);
}

bool WPoller::PostOpenUdp(int id, uint32_t address, uint16_t port, uint16_t spare) {
  return PostOpen(RequestKind::OpenUdp, id, address, port, spare);
}

bool WPoller::PostClose(int id) {
  bool queued;
  {
    std::lock_guard lock(queueLock_);
    requestQueue_.Cancel(id, -1);
    queued = Enqueue(id, RequestKind::Close, 0, nullptr, 0, 0);
  }
  if (!queued) showMessage_(kQueueOverflowed);
  return queued;
}

bool WPoller::PostRestart() {
  return Post(0, RequestKind::Restart, 0, nullptr, 0, 0);
}

bool WPoller::PostResetAll() {
  return Post(0, RequestKind::ResetAll, 0, nullptr, 0, 0);
}

void WPoller::CancelQueued(int id, int tag) {
  std::lock_guard lock(queueLock_);
  requestQueue_.Cancel(id, tag);
}

void WPoller::ThreadMain(const StopFlag* stopFlag) {
  while (!stopFlag->IsSet()) {
    DispatchRequests();
    if (readSet_.IsEmpty() && writeSet_.IsEmpty()) {
      std::this_thread::sleep_for(kIdlePause);
      continue;
    }

    fd_set readable;
    fd_set writable;
    const int highest = std::max(readSet_.Fill(readable), writeSet_.Fill(writable));
    timeval timeout{1, 0};
    if (select(highest + 1, &readable, &writable, nullptr, &timeout) < 0) {
      errorText_ = NetworkErrorText(NetworkErrorCode(errno));
      showMessage_(errorText_);
      std::this_thread::sleep_for(kWaitFailurePause);
      continue;
    }

    std::array<int, 2 * SocketSet::kCapacity> readyList;
    int readyCount = 0;
    for (int i = 0; i < readSet_.Size(); ++i) {
      if (FD_ISSET(readSet_[i], &readable)) readyList[readyCount++] = FindSlotOfSocket(readSet_[i]);
    }
    const int fromReadSide = readyCount;
    for (int i = 0; i < writeSet_.Size(); ++i) {
      if (FD_ISSET(writeSet_[i], &writable)) {
        readyList[readyCount++] = FindSlotOfSocket(writeSet_[i]);
      }
    }
    for (int i = 0; i < readyCount; ++i) {
      if (readyList[i] >= 0) HandleReady(readyList[i], i < fromReadSide);
    }

    std::this_thread::sleep_for(kPassPause);
  }
}

void WPoller::DispatchRequests() {
  {
    std::lock_guard lock(queueLock_);
    const auto nowMs = static_cast<uint32_t>(clock_.NowMs());
    requestQueue_.Walk(nowMs,
                       [this](const QueuedRequest& request) { return HandleRequest(request); });
  }
  for (const std::string& message : walkMessages_) showMessage_(message);
  walkMessages_.clear();
  if (restartDone_) {
    restartDone_ = false;
    if (listener_ != nullptr) listener_->OnPollerReady(true, 1);
  }
}

RequestQueue::Step WPoller::HandleRequest(const QueuedRequest& request) {
  const uint8_t* payload = request.payload;
  switch (static_cast<RequestKind>(request.kind)) {
    case RequestKind::ResetAll:
      ResetTable();
      return RequestQueue::Step::Stop;
    case RequestKind::Restart:
      ResetTable();
      restartDone_ = true;
      return RequestQueue::Step::Stop;
    case RequestKind::HttpGet:
      HttpGet(request.id, request.tag, FixedBuffer(payload, request.payloadLength));
      return RequestQueue::Step::Remove;
    case RequestKind::Send:
      return SendOnSlot(request.id, payload, request.payloadLength) ? RequestQueue::Step::Remove
                                                                    : RequestQueue::Step::Keep;
    case RequestKind::OpenTcp:
    case RequestKind::OpenUdp: {
      const uint32_t address = static_cast<uint32_t>(payload[0]) << 24 |
                               static_cast<uint32_t>(payload[1]) << 16 |
                               static_cast<uint32_t>(payload[2]) << 8 | payload[3];
      const auto port = static_cast<uint16_t>(payload[4] << 8 | payload[5]);
      if (static_cast<RequestKind>(request.kind) == RequestKind::OpenUdp) {
        OpenSocket(kUdp, request.id, address, port);
      } else if (const int slot = OpenSocket(kTcp, request.id, address, port); slot >= 0) {
        socketTable_[slot].flags |= kConnecting;
        StartConnect(socketTable_[slot]);
      }
      return RequestQueue::Step::Remove;
    }
    case RequestKind::Close:
      RemoveSocket(request.id);
      return RequestQueue::Step::Remove;
  }
  return RequestQueue::Step::Keep;
}

void WPoller::HttpGet(int id, int tag, const FixedBuffer& url) {
  const ParsedUrl target = ParseUrl(url, resolver_);
  const auto port = static_cast<uint16_t>(target.port);
  int slot = FindSlot(id);
  if (slot < 0) {
    slot = OpenSocket(kTcp, id, target.address, port);
    if (slot < 0) {
      walkMessages_.emplace_back("Error adding tcp socket");
      return;
    }
  }
  PollerSlot& entry = socketTable_[slot];
  entry.remoteAddress = target.address;
  entry.remotePort = port;
  entry.flags |= kConnecting;

  FixedBuffer request;
  request.AppendFormat("GET /%s HTTP/1.0\r\nHost:%s\r\n\r\n", target.path.c_str(),
                       target.host.c_str());
  if (!Enqueue(id, RequestKind::Send, tag, request.Bytes(), request.Length(), 0)) {
    walkMessages_.emplace_back(kQueueOverflowed);
  }
  StartConnect(entry);
}

int WPoller::FindSlot(int id) const {
  for (int i = 0; i < kSlotCount; ++i) {
    if (socketTable_[i].inUse && socketTable_[i].id == id) return i;
  }
  return -1;
}

int WPoller::FindSlotOfSocket(int socket) const {
  for (int i = 0; i < kSlotCount; ++i) {
    if (socketTable_[i].inUse && socketTable_[i].socket == socket) return i;
  }
  return -1;
}

int WPoller::OpenSocket(uint32_t kind, int id, uint32_t address, uint16_t port) {
  const int socket = kind == kTcp ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                                  : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (socket < 0) return -1;
  const int slot = AddSocket(kind, id, socket, address, port);
  if (slot < 0) close(socket);
  return slot;
}

int WPoller::AddSocket(uint32_t kind, int id, int socket, uint32_t address, uint16_t port) {
  const int modeFlags = fcntl(socket, F_GETFL);
  if (modeFlags < 0 || fcntl(socket, F_SETFL, modeFlags | O_NONBLOCK) != 0) return -1;
  int freeSlot = -1;
  for (int i = 0; i < kSlotCount && freeSlot < 0; ++i) {
    if (!socketTable_[i].inUse) freeSlot = i;
  }
  if (freeSlot < 0) return -1;
  if (!writeSet_.Add(socket)) return -1;
  if (!readSet_.Add(socket)) {
    writeSet_.Remove(socket);
    return -1;
  }
  socketTable_[freeSlot] = PollerSlot{true, socket, id, kind, address, port};
  return freeSlot;
}

bool WPoller::RemoveSocket(int id) {
  const int slot = FindSlot(id);
  if (slot < 0) return false;
  PollerSlot& entry = socketTable_[slot];
  readSet_.Remove(entry.socket);
  writeSet_.Remove(entry.socket);
  if (entry.socket >= 0) close(entry.socket);
  entry = PollerSlot{};
  return true;
}

void WPoller::StartConnect(const PollerSlot& slot) {
  // Linux takes 0.0.0.0 for this host; a host that did not resolve must reach nothing. The
  // unconnected socket is reported readable with no connection, which ends it.
  if (slot.remoteAddress == 0) return;
  const sockaddr_in peer = SocketAddress(slot.remoteAddress, slot.remotePort);
  connect(slot.socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

bool WPoller::SendOnSlot(int id, const uint8_t* bytes, int length) {
  const int slot = FindSlot(id);
  if (slot < 0) return true;
  const PollerSlot& entry = socketTable_[slot];
  const auto count = static_cast<size_t>(length);
  if (entry.flags & kUdp) {
    const sockaddr_in peer = SocketAddress(entry.remoteAddress, entry.remotePort);
    sendto(entry.socket, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer),
           sizeof peer);
    return true;
  }
  if (!(entry.flags & kConnected)) return false;
  send(entry.socket, bytes, count, MSG_NOSIGNAL);
  return true;
}

void WPoller::ResetTable() {
  for (PollerSlot& entry : socketTable_) {
    if (entry.inUse && entry.socket >= 0) close(entry.socket);
    entry = PollerSlot{};
  }
  readSet_.Clear();
  writeSet_.Clear();
  requestQueue_.Clear();
  errorText_.clear();
}

void WPoller::HandleReady(int slotIndex, bool fromReadSide) {
  const PollerSlot& entry = socketTable_[slotIndex];
  const int socket = entry.socket;
  const int id = entry.id;
  const uint32_t flags = entry.flags;
  if (socket < 0) return;

  if (fromReadSide && (flags & kUdp)) {
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    // MSG_TRUNC makes the result the datagram's full length, so a longer one is recognised.
    const ssize_t count = recvfrom(socket, receiveArea_.data(), kReadSize, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (count <= 0 || count > kReadSize) return;
    if (ntohl(source.sin_addr.s_addr) != entry.remoteAddress ||
        ntohs(source.sin_port) != entry.remotePort) {
      return;
    }
    Deliver(id, static_cast<int>(count));
  } else if (fromReadSide && (flags & kTcp)) {
    const ssize_t count = recv(socket, receiveArea_.data(), kReadSize, 0);
    if (count <= 0) {
      EndConnection(slotIndex, false);
      return;
    }
    Deliver(id, static_cast<int>(count));
  } else if (!fromReadSide && (flags & kTcp) && (flags & kConnecting)) {
    if (PendingSocketError(socket) != 0) {
      EndConnection(slotIndex, false);
      return;
    }
    // The probe only peeks, so bytes that came with the connection stay for the next read.
    if (recv(socket, receiveArea_.data(), kReadSize, MSG_PEEK) == 0) {
      EndConnection(slotIndex, true);
      return;
    }
    socketTable_[slotIndex].flags = (flags & ~kConnecting) | kConnected;
  }
}

void WPoller::EndConnection(int slotIndex, bool connectFailed) {
  PollerSlot& entry = socketTable_[slotIndex];
  const int id = entry.id;
  PostClose(id);
  readSet_.Remove(entry.socket);
  writeSet_.Remove(entry.socket);
  close(entry.socket);
  entry.socket = -1;
  if (listener_ != nullptr) listener_->OnConnectionClosed(id);
  if (connectFailed) showMessage_("TCP connect failed");
}

void WPoller::Deliver(int id, int count) {
  receiveArea_[static_cast<size_t>(count)] = 0;
  received_.Copy(receiveArea_.data(), count);
  if (listener_ != nullptr) {
    listener_->OnData(id, received_, count);
  } else {
    showMessage_(receiveArea_.data());
  }
}
