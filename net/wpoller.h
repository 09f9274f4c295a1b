// WPoller: the socket poller thread. It owns every TCP and UDP socket of the dialer, runs the
// queue of delayed requests (open, send, web fetch, close, restart) at the start of each pass,
// waits on the sockets and hands what arrives to one WPollerListener.
//
// Threads: SetListener, Start and StopAndWait are called by the owner, SetListener before
// Start. The PollerQueue operations may be called from any thread, also from inside listener
// calls. Every socket operation and every listener call runs on the poller thread.
//
// Locks: one recursive queue lock guards the request queue (the dispatch walk posts while it
// holds it). The poller never calls the listener or the message sink while it holds the queue
// lock, so a caller holding its own lock may post: its lock is always taken first.
//
// Ownership: the poller owns its sockets and queue; it borrows the clock, the resolver and the
// listener, which must outlive it. The destructor stops the thread and closes every socket.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "fixed_buffer.h"
#include "poller_interfaces.h"
#include "request_queue.h"
#include "socket_set.h"
#include "url.h"
#include "wthread.h"

class WPoller : public WThread, public PollerQueue {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  static constexpr int kSlotCount = 20;
  static constexpr int kReadSize = 4096;

  // clock gives the due times of queued requests (production: a SteadyClock); resolver looks
  // up the hosts of web requests. showMessage receives the texts the user is to see (network
  // errors, a full queue); it is called on the posting thread or the poller thread, possibly
  // inside a listener call that holds the agent's lock, so it must hand the text on and
  // return without blocking.
  WPoller(const MonotonicClock& clock, const HostResolver& resolver, MessageSink showMessage);
  ~WPoller() override;

  void SetListener(WPollerListener* listener) { listener_ = listener; }
  // Starts the poller thread. There is no socket library to start on Linux, so this succeeds.
  bool Start();

  bool PostHttpGet(int id, const FixedBuffer& url, int tag, int delayMs) override;
  bool PostSend(int id, const FixedBuffer& bytes, int tag, int delayMs) override;
  bool PostOpenTcp(int id, uint32_t address, uint16_t port, uint16_t spare) override;
  bool PostOpenUdp(int id, uint32_t address, uint16_t port, uint16_t spare) override;
  bool PostClose(int id) override;
  bool PostRestart() override;
  bool PostResetAll() override;
  void CancelQueued(int id, int tag) override;

 protected:
  void ThreadMain(const StopFlag* stopFlag) override;

 private:
  enum SlotFlag : uint32_t { kUdp = 1, kTcp = 2, kConnecting = 4, kConnected = 8 };

  struct PollerSlot {
    bool inUse = false;
    int socket = -1;  // -1 once the read path has closed it
    int id = 0;
    uint32_t flags = 0;
    uint32_t remoteAddress = 0;
    uint16_t remotePort = 0;
  };

  bool Post(int id, RequestKind kind, int tag, const void* payload, int length, int delayMs);
  bool Enqueue(int id, RequestKind kind, int tag, const void* payload, int length, int delayMs);
  bool PostOpen(RequestKind kind, int id, uint32_t address, uint16_t port, uint16_t spare);

  void DispatchRequests();
  RequestQueue::Step HandleRequest(const QueuedRequest& request);
  void HttpGet(int id, int tag, const FixedBuffer& url);

  int FindSlot(int id) const;
  int FindSlotOfSocket(int socket) const;
  int OpenSocket(uint32_t kind, int id, uint32_t address, uint16_t port);
  int AddSocket(uint32_t kind, int id, int socket, uint32_t address, uint16_t port);
  bool RemoveSocket(int id);
  void StartConnect(const PollerSlot& slot);
  bool SendOnSlot(int id, const uint8_t* bytes, int length);
  void ResetTable();

  void HandleReady(int slotIndex, bool fromReadSide);
  void EndConnection(int slotIndex, bool connectFailed);
  void Deliver(int id, int count);

  const MonotonicClock& clock_;
  const HostResolver& resolver_;
  const MessageSink showMessage_;
  WPollerListener* listener_ = nullptr;

  std::recursive_mutex queueLock_;
  RequestQueue requestQueue_;

  // Poller thread only: what the dispatch walk has to report once it released the queue lock.
  std::vector<std::string> walkMessages_;
  bool restartDone_ = false;

  // Poller thread only.
  std::array<PollerSlot, kSlotCount> socketTable_{};
  SocketSet readSet_;
  SocketSet writeSet_;
  std::vector<char> receiveArea_;
  FixedBuffer received_;
  std::string errorText_;
};
