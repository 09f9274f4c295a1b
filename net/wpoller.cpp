#include "net/wpoller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "foundation/core_log.h"
#include "net/network_error.h"

namespace {

constexpr int kOpenPayloadLength = 8;
// A queued web request's payload: its request number (4 bytes, big-endian), then the URL.
constexpr int kRequestNumberLength = 4;
// The longest a pass waits for a request that is due later; the queue's clock is read again
// after it. A post or a stop wakes the wait at once, so this only bounds how late a due time can
// be noticed after the clock was stopped (a suspended machine). With nothing due the pass
// waits until a socket, a post or a stop wakes it.
constexpr int kLongestWaitMs = 2000;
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

bool NothingWaiting(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

WPoller::WPoller(const MonotonicClock& clock, const HostResolver& resolver, MessageSink showMessage)
    : clock_(clock),
      resolver_(resolver),
      showMessage_(std::move(showMessage)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  received_.Reserve(kReadSize);
  ResetTable();
}

// The poller thread goes first, then the lookup thread, and the wake-up descriptor is closed last
// because RunLookups still calls Wake after its final lookup. The lookup thread is joined without
// the lock, since it must take queueLock_ to finish.
WPoller::~WPoller() {
  Join();
  {
    std::lock_guard lock(queueLock_);
    stopLookups_ = true;
  }
  lookupWanted_.notify_all();
  if (lookupThread_.joinable()) lookupThread_.join();
  std::lock_guard lock(queueLock_);
  ResetTable();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool WPoller::Start() {
  if (!lookupThread_.joinable()) lookupThread_ = std::thread([this] { RunLookups(); });
  StartThread();
  return true;
}

// The eventfd keeps its count until it is read, so a wake-up written just before poll() begins
// still ends that wait, and several written together cost one wake-up.
void WPoller::Wake() {
  if (std::this_thread::get_id() == pollerThread_.load(std::memory_order_acquire)) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

bool WPoller::Enqueue(int id, RequestKind kind, int tag, const void* payload, int length,
                      int delayMs) {
  std::lock_guard lock(queueLock_);
  // Only the low 32 bits are kept; due times are compared by difference, so the wrap does not
  // disturb them. With the clock at 0xFFFFFFF0 and a delay of 32 the entry is due at 0x10, and
  // 0x10 - 0xFFFFFFF0 is again 32.
  const auto dueMs = static_cast<uint32_t>(clock_.NowMs() + delayMs);
  return requestQueue_.Post(id, static_cast<uint16_t>(kind), tag, payload, length, dueMs);
}

bool WPoller::Post(int id, RequestKind kind, int tag, const void* payload, int length,
                   int delayMs) {
  if (Enqueue(id, kind, tag, payload, length, delayMs)) {
    Wake();
    return true;
  }
  showMessage_(kQueueOverflowed);
  return false;
}

bool WPoller::PostHttpGet(int id, const FixedBuffer& url, int tag, int delayMs, uint32_t request) {
  FixedBuffer payload;
  payload.AppendByte(static_cast<uint8_t>(request >> 24));
  payload.AppendByte(static_cast<uint8_t>(request >> 16));
  payload.AppendByte(static_cast<uint8_t>(request >> 8));
  payload.AppendByte(static_cast<uint8_t>(request));
  payload.Append(url.Ptr(), url.Length());
  return Post(id, RequestKind::HttpGet, tag, payload.Bytes(), payload.Length(), delayMs);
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
    // The cancel and the new Close go in under one hold of the lock, so no other thread's post for
    // this id can slip between them. Enqueue locks again, which the recursive mutex allows. Sends
    // of this id still waiting are dropped, not flushed.
    std::lock_guard lock(queueLock_);
    requestQueue_.Cancel(id, -1);
    CancelLookup(id, -1);
    queued = Enqueue(id, RequestKind::Close, 0, nullptr, 0, 0);
  }
  if (!queued) {
    showMessage_(kQueueOverflowed);
    return false;
  }
  Wake();
  return true;
}

bool WPoller::PostRestart() {
  {
    std::lock_guard lock(queueLock_);
    CancelLookup(-1, -1);
  }
  return Post(0, RequestKind::Restart, 0, nullptr, 0, 0);
}

bool WPoller::PostResetAll() {
  {
    std::lock_guard lock(queueLock_);
    CancelLookup(-1, -1);
  }
  return Post(0, RequestKind::ResetAll, 0, nullptr, 0, 0);
}

void WPoller::CancelQueued(int id, int tag) {
  std::lock_guard lock(queueLock_);
  requestQueue_.Cancel(id, tag);
  CancelLookup(id, tag);
}

// Runs with queueLock_ held, except from the constructor. While the resolver runs the record must
// stay, because RunLookups will come back to it; it is only marked, and RunLookups frees it. A
// queued or answered lookup is freed at once.
void WPoller::CancelLookup(int id, int tag) {
  if (lookup_.state == HostLookup::State::kIdle) return;
  if ((id != -1 && id != lookup_.id) || (tag != -1 && tag != lookup_.tag)) return;
  if (lookup_.state == HostLookup::State::kResolving) {
    lookup_.cancelled = true;
  } else {
    lookup_ = HostLookup{};
  }
}

void WPoller::RunLookups() {
  NameThisThread("name-lookup");
  std::unique_lock lock(queueLock_);
  for (;;) {
    lookupWanted_.wait(
        lock, [this] { return stopLookups_ || lookup_.state == HostLookup::State::kQueued; });
    if (stopLookups_) return;
    lookup_.state = HostLookup::State::kResolving;
    const std::string host = lookup_.host;
    lock.unlock();
    const uint32_t address = resolver_.ResolveIpv4(host);
    CORVANE_LOG(kNet, kDebug, "name lookup of %s: %s", host.c_str(),
                address != 0 ? "found" : "not found");
    lock.lock();
    if (lookup_.cancelled) {
      lookup_ = HostLookup{};
    } else {
      lookup_.address = address;
      lookup_.state = HostLookup::State::kDone;
    }
    // Either way the pass looks at the queue again: the request goes on, or one held behind
    // the cancelled lookup may start its own.
    Wake();
  }
}

void WPoller::ThreadMain(const StopFlag* stopFlag) {
  NameThisThread("poller");
  pollerThread_.store(std::this_thread::get_id(), std::memory_order_release);
  while (!stopFlag->IsSet()) {
    DispatchRequests();
    WaitForSockets();
  }
  pollerThread_.store(std::thread::id(), std::memory_order_release);
}

int WPoller::WaitMs() {
  std::lock_guard lock(queueLock_);
  const auto nowMs = static_cast<uint32_t>(clock_.NowMs());
  const std::optional<uint32_t> due = requestQueue_.EarliestDueAfter(nowMs);
  if (!due) return -1;
  return std::min(kLongestWaitMs, static_cast<int>(*due - nowMs));
}

void WPoller::WaitForSockets() {
  // The wake-up descriptor first, then the read set in its order.
  std::array<pollfd, 1 + SocketSet::kCapacity> watched{};
  watched[0] = {wakeFd_, POLLIN, 0};
  for (int i = 0; i < readSet_.Size(); ++i) {
    const int socket = readSet_[i];
    const short events = writeSet_.Contains(socket) ? POLLIN | POLLOUT : POLLIN;
    watched[static_cast<size_t>(i) + 1] = {socket, events, 0};
  }
  const int count = 1 + readSet_.Size();
  if (poll(watched.data(), static_cast<nfds_t>(count), WaitMs()) < 0) {
    // A signal meant for someone else ends the wait early; that is not a failure.
    if (errno == EINTR) return;
    errorText_ = NetworkErrorText(NetworkErrorCode(errno));
    CORVANE_LOG(kNet, kWarning, "waiting on the sockets failed: %s", errorText_.c_str());
    showMessage_(errorText_);
    std::this_thread::sleep_for(kWaitFailurePause);
    return;
  }
  if (watched[0].revents != 0) {
    uint64_t posts = 0;
    [[maybe_unused]] const ssize_t drained = read(wakeFd_, &posts, sizeof posts);
  }

  constexpr short kReadable = POLLIN | POLLERR | POLLHUP;
  constexpr short kWritable = POLLOUT | POLLERR | POLLHUP;
  std::array<int, 2 * SocketSet::kCapacity> readyList;
  int readyCount = 0;
  for (int i = 1; i < count; ++i) {
    if (watched[static_cast<size_t>(i)].revents & kReadable) {
      readyList[readyCount++] = FindSlotOfSocket(watched[static_cast<size_t>(i)].fd);
    }
  }
  const int fromReadSide = readyCount;
  for (int i = 0; i < writeSet_.Size(); ++i) {
    const auto it = std::find_if(watched.begin() + 1, watched.begin() + count,
                                 [&](const pollfd& p) { return p.fd == writeSet_[i]; });
    if (it != watched.begin() + count && (it->revents & kWritable)) {
      readyList[readyCount++] = FindSlotOfSocket(it->fd);
    }
  }
  for (int i = 0; i < readyCount; ++i) {
    if (readyList[i] >= 0) HandleReady(readyList[i], i < fromReadSide);
  }
}

void WPoller::DispatchRequests() {
  {
    std::lock_guard lock(queueLock_);
    const auto nowMs = static_cast<uint32_t>(clock_.NowMs());
    // A fetch that found the lookup busy may start its own once the walk freed it.
    do {
      // Suppose id 2's fetch stands before id 1's and the lookup is done for id 1. The first walk
      // holds id 2, then id 1 takes its answer and frees lookup_; the second walk lets id 2 start
      // its lookup in this same pass.
      heldIds_.clear();
      waitedForLookup_ = false;
      requestQueue_.Walk(nowMs,
                         [this](const QueuedRequest& request) { return HandleRequest(request); });
    } while (waitedForLookup_ && lookup_.state == HostLookup::State::kIdle);
  }
  for (const std::string& message : walkMessages_) showMessage_(message);
  walkMessages_.clear();
  if (restartDone_) {
    restartDone_ = false;
    if (listener_ != nullptr) listener_->OnPollerReady(true, 1);
  }
}

bool WPoller::IsHeld(int id) const {
  return std::find(heldIds_.begin(), heldIds_.end(), id) != heldIds_.end();
}

RequestQueue::Step WPoller::HandleRequest(const QueuedRequest& request) {
  const auto kind = static_cast<RequestKind>(request.kind);
  if (kind != RequestKind::ResetAll && kind != RequestKind::Restart && IsHeld(request.id)) {
    return RequestQueue::Step::Keep;
  }
  const uint8_t* payload = request.payload;
  switch (kind) {
    case RequestKind::ResetAll:
      ResetTable();
      return RequestQueue::Step::Stop;
    case RequestKind::Restart:
      CORVANE_LOG(kNet, kDebug, "restart: every socket closed");
      ResetTable();
      restartDone_ = true;
      return RequestQueue::Step::Stop;
    case RequestKind::HttpGet:
      return HandleHttpGet(request);
    case RequestKind::Send:
      return SendOnSlot(request.id, payload, request.payloadLength) ? RequestQueue::Step::Remove
                                                                    : RequestQueue::Step::Keep;
    case RequestKind::OpenTcp:
    case RequestKind::OpenUdp: {
      const uint32_t address = static_cast<uint32_t>(payload[0]) << 24 |
                               static_cast<uint32_t>(payload[1]) << 16 |
                               static_cast<uint32_t>(payload[2]) << 8 | payload[3];
      const auto port = static_cast<uint16_t>(payload[4] << 8 | payload[5]);
      CORVANE_LOG(kNet, kDebug, "connection %d: %s to %u.%u.%u.%u:%u", request.id,
                  kind == RequestKind::OpenUdp ? "UDP" : "TCP", address >> 24,
                  (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF, port);
      if (kind == RequestKind::OpenUdp) {
        // Connected to its peer, the socket hears no one else: the kernel drops datagrams
        // from other addresses before they reach the queue we drain.
        if (const int slot = OpenSocket(kUdp, request.id, address, port); slot >= 0) {
          StartConnect(socketTable_[static_cast<size_t>(slot)]);
        }
      } else if (const int slot = OpenSocket(kTcp, request.id, address, port); slot >= 0) {
        SetConnecting(socketTable_[static_cast<size_t>(slot)]);
        StartConnect(socketTable_[static_cast<size_t>(slot)]);
      }
      return RequestQueue::Step::Remove;
    }
    case RequestKind::Close:
      RemoveSocket(request.id);
      return RequestQueue::Step::Remove;
  }
  return RequestQueue::Step::Keep;
}

RequestQueue::Step WPoller::HandleHttpGet(const QueuedRequest& entry) {
  if (entry.payloadLength < kRequestNumberLength) return RequestQueue::Step::Remove;
  const uint8_t* number = entry.payload;
  const uint32_t request = static_cast<uint32_t>(number[0]) << 24 |
                           static_cast<uint32_t>(number[1]) << 16 |
                           static_cast<uint32_t>(number[2]) << 8 | number[3];
  const FixedBuffer url(entry.payload + kRequestNumberLength,
                        entry.payloadLength - kRequestNumberLength);
  ParsedUrl target = ParseUrlWithoutLookup(url);
  if (NeedsLookup(target)) {
    const auto isThisRequest = [&] {
      return lookup_.id == entry.id && lookup_.tag == entry.tag && lookup_.request == request &&
             lookup_.url == url.View();
    };
    const bool answered = lookup_.state == HostLookup::State::kDone && isThisRequest();
    if (!answered) {
      if (lookup_.state == HostLookup::State::kIdle) {
        lookup_ = HostLookup{HostLookup::State::kQueued, false,       entry.id, entry.tag, request,
                             std::string(url.View()),    target.host, 0};
        lookupWanted_.notify_one();
      } else if (!isThisRequest()) {
        waitedForLookup_ = true;
      }
      // This request and the later ones of its id wait for the answer, in their order.
      heldIds_.push_back(entry.id);
      return RequestQueue::Step::Keep;
    }
    target.address = lookup_.address;
    lookup_ = HostLookup{};
  }
  return HttpGet(entry, request, target);
}

RequestQueue::Step WPoller::HttpGet(const QueuedRequest& entry, uint32_t request,
                                    const ParsedUrl& target) {
  const int id = entry.id;
  // The host only: a request's path and query may carry a user's password.
  CORVANE_LOG(kNet, kDebug, "connection %d: HTTP GET to %s", id, target.host.c_str());
  const auto port = static_cast<uint16_t>(target.port);
  int slot = FindSlot(id);
  if (slot < 0) {
    slot = OpenSocket(kTcp, id, target.address, port);
    if (slot < 0) {
      walkMessages_.emplace_back("Error adding tcp socket");
      return RequestQueue::Step::Remove;
    }
  }
  PollerSlot& connection = socketTable_[static_cast<size_t>(slot)];
  connection.remoteAddress = target.address;
  connection.remotePort = port;
  connection.request = request;
  SetConnecting(connection);

  // The request text takes the fetch's place in the queue, so it leaves before every later
  // send of this id.
  FixedBuffer text;
  text.AppendFormat("GET /%s HTTP/1.0\r\nHost:%s\r\n\r\n", target.path.c_str(),
                    target.host.c_str());
  const bool queued = requestQueue_.Replace(entry, static_cast<uint16_t>(RequestKind::Send),
                                            text.Bytes(), text.Length());
  if (!queued) walkMessages_.emplace_back(kQueueOverflowed);
  StartConnect(connection);
  return queued ? RequestQueue::Step::Keep : RequestQueue::Step::Remove;
}

// A slot whose socket EndConnection has closed is still found here until its Close entry is
// handled, so callers may meet socket -1.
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

void WPoller::SetConnecting(PollerSlot& slot) {
  slot.flags |= kConnecting;
  writeSet_.Add(slot.socket);
}

// Fills the first free slot; every failure returns before the table is touched and leaves the
// descriptor for the caller to close. kind is stored as the slot's flags, so it must be kUdp or
// kTcp. Non-blocking mode keeps connect and send from stalling the poller thread.
int WPoller::AddSocket(uint32_t kind, int id, int socket, uint32_t address, uint16_t port) {
  const int modeFlags = fcntl(socket, F_GETFL);
  if (modeFlags < 0 || fcntl(socket, F_SETFL, modeFlags | O_NONBLOCK) != 0) return -1;
  int freeSlot = -1;
  for (int i = 0; i < kSlotCount && freeSlot < 0; ++i) {
    if (!socketTable_[i].inUse) freeSlot = i;
  }
  if (freeSlot < 0) return -1;
  // Only a connect under way is watched for writing (SetConnecting).
  if (!readSet_.Add(socket)) return -1;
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
  // Linux takes 0.0.0.0 for this host; a host that did not resolve, or an address that named
  // no usable port, must reach nothing. An unconnected stream socket is reported readable with
  // no connection, which ends it.
  if (slot.remoteAddress == 0 || slot.remotePort == 0) return;
  const sockaddr_in peer = SocketAddress(slot.remoteAddress, slot.remotePort);
  // The result is not looked at: a non-blocking stream connect normally returns EINPROGRESS, and
  // HandleReady learns the outcome once poll() reports the socket.
  connect(slot.socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

// Returns true when the queue entry is finished with, not when the bytes were sent; an id without
// a slot counts as finished. False keeps the entry for a TCP socket not yet connected, to be tried
// again on a later pass.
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
  CancelLookup(-1, -1);
  errorText_.clear();
}

void WPoller::HandleReady(int slotIndex, bool fromReadSide) {
  const PollerSlot& entry = socketTable_[static_cast<size_t>(slotIndex)];
  const int socket = entry.socket;
  const uint32_t flags = entry.flags;
  // The connection may have ended earlier in this pass.
  if (!entry.inUse || socket < 0) return;

  if (fromReadSide && (flags & kUdp)) {
    ReadDatagrams(slotIndex);
  } else if (fromReadSide && (flags & kTcp)) {
    ReadStream(slotIndex);
  } else if (!fromReadSide && (flags & kTcp) && (flags & kConnecting)) {
    if (PendingSocketError(socket) != 0) {
      EndConnection(slotIndex, ConnectionEnd::kFailed);
      return;
    }
    // The probe only peeks, so bytes that came with the connection stay for the next read.
    char probe;
    if (recv(socket, &probe, sizeof probe, MSG_PEEK | MSG_DONTWAIT) == 0) {
      EndConnection(slotIndex, ConnectionEnd::kClosedAtOnce);
      return;
    }
    socketTable_[static_cast<size_t>(slotIndex)].flags = (flags & ~kConnecting) | kConnected;
    writeSet_.Remove(socket);
  }
}

void WPoller::ReadDatagrams(int slotIndex) {
  const PollerSlot& entry = socketTable_[static_cast<size_t>(slotIndex)];
  for (int i = 0; i < kReadsPerPass; ++i) {
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    received_.SetLength(kReadSize);
    // MSG_TRUNC makes the result the datagram's full length, so a longer one is recognised.
    const ssize_t count =
        recvfrom(entry.socket, received_.Ptr(), kReadSize, MSG_TRUNC | MSG_DONTWAIT,
                 reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (count < 0) return;
    if (count == 0 || count > kReadSize) continue;
    if (ntohl(source.sin_addr.s_addr) != entry.remoteAddress ||
        ntohs(source.sin_port) != entry.remotePort) {
      continue;
    }
    received_.SetLength(static_cast<int>(count));
    Deliver(entry);
  }
}

void WPoller::ReadStream(int slotIndex) {
  const PollerSlot& entry = socketTable_[static_cast<size_t>(slotIndex)];
  for (int i = 0; i < kReadsPerPass; ++i) {
    received_.SetLength(kReadSize);
    const ssize_t count = recv(entry.socket, received_.Ptr(), kReadSize, MSG_DONTWAIT);
    if (count < 0 && NothingWaiting(errno)) return;
    if (count <= 0) {
      EndConnection(slotIndex, count == 0 ? ConnectionEnd::kClosed : ConnectionEnd::kFailed);
      return;
    }
    received_.SetLength(static_cast<int>(count));
    Deliver(entry);
    // A short read took everything that was waiting.
    if (count < kReadSize) return;
  }
}

void WPoller::EndConnection(int slotIndex, ConnectionEnd end) {
  PollerSlot& entry = socketTable_[slotIndex];
  const int id = entry.id;
  const uint32_t request = entry.request;
  CORVANE_LOG(kNet, kDebug, "connection %d %s", id,
              end == ConnectionEnd::kFailed         ? "failed"
              : end == ConnectionEnd::kClosedAtOnce ? "refused at once"
                                                    : "closed");
  {
    // A web request of this id that has not started yet is the caller's next one, not part
    // of the connection that ended.
    std::lock_guard lock(queueLock_);
    requestQueue_.CancelAllBut(id, static_cast<uint16_t>(RequestKind::HttpGet));
  }
  readSet_.Remove(entry.socket);
  writeSet_.Remove(entry.socket);
  close(entry.socket);
  entry = PollerSlot{};
  if (listener_ != nullptr) {
    if (end == ConnectionEnd::kFailed) {
      listener_->OnConnectionFailed(id, request);
    } else {
      listener_->OnConnectionClosed(id, request);
    }
  }
  if (end == ConnectionEnd::kClosedAtOnce) showMessage_("TCP connect failed");
}

void WPoller::Deliver(const PollerSlot& slot) {
  if (listener_ != nullptr) {
    listener_->OnData(slot.id, received_, received_.Length(), slot.request);
  } else {
    showMessage_(received_.Ptr());
  }
}
