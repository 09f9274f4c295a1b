// WPoller: the socket poller thread. It owns every TCP and UDP socket of the dialer, runs the
// queue of delayed requests (open, send, web fetch, close, restart) at the start of each pass,
// waits on the sockets and hands what arrives to one WPollerListener.
//
//   posting threads --Post*--> request queue --wake-up--> poller thread --OnData--> listener
//                                                          |  ^
//                                   host name of a fetch   v  | address, then a wake-up
//                                                      lookup thread
//
// A pass waits in poll() until a socket is ready, the earliest due time of the queue comes, a
// post from another thread wakes it, or two seconds have gone by. Sockets are watched for
// reading; a TCP socket is watched for writing only while its connect is under way. Every
// datagram waiting on a socket is read in one pass, up to a bound per socket, and so are the
// bytes waiting on a stream.
//
// Each connection carries the number of the web request it was opened or last used for (0 for
// one opened by PostOpenTcp or PostOpenUdp), and every listener call about it names that number.
// A connection that ends is closed and its slot freed at once; what was queued for it goes with
// it, but not a web request on its id that has not started yet.
//
// Threads: SetListener, Start and StopAndWait are called by the owner, SetListener before
// Start. The PollerQueue operations may be called from any thread, also from inside listener
// calls. Every socket operation and every listener call runs on the poller thread. Host names
// of web requests are looked up on a thread of the poller's own, one at a time, so neither the
// passes nor a posting thread wait for the name server.
//
// Locks: one recursive queue lock guards the request queue and the lookup under way. The
// poller never calls the listener, the message sink or the resolver while it holds the queue
// lock, so a caller holding its own lock may post: its lock is always taken first.
//
// Ownership: the poller owns its sockets, queue and threads; it borrows the clock, the
// resolver and the listener, which must outlive it. The destructor stops both threads (a
// lookup under way is waited for) and closes every socket.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "foundation/fixed_buffer.h"
#include "foundation/poller_interfaces.h"
#include "foundation/url.h"
#include "foundation/wthread.h"
#include "net/request_queue.h"
#include "net/socket_set.h"

class WPoller : public WThread, public PollerQueue {
 public:
  using MessageSink = std::function<void(const std::string&)>;

  static constexpr int kSlotCount = 20;
  static constexpr int kReadSize = 4096;
  // How many datagrams, or stream reads, one socket is given per pass before the others.
  static constexpr int kReadsPerPass = 32;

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

  bool PostHttpGet(int id, const FixedBuffer& url, int tag, int delayMs, uint32_t request) override;
  bool PostSend(int id, const FixedBuffer& bytes, int tag, int delayMs) override;
  bool PostOpenTcp(int id, uint32_t address, uint16_t port, uint16_t spare) override;
  bool PostOpenUdp(int id, uint32_t address, uint16_t port, uint16_t spare) override;
  bool PostClose(int id) override;
  bool PostRestart() override;
  bool PostResetAll() override;
  void CancelQueued(int id, int tag) override;

 protected:
  void ThreadMain(const StopFlag* stopFlag) override;
  void WakeForStop() override { Wake(); }

 private:
  enum SlotFlag : uint32_t { kUdp = 1, kTcp = 2, kConnecting = 4, kConnected = 8 };

  struct PollerSlot {
    bool inUse = false;
    int socket = -1;  // -1 once the read path has closed it
    int id = 0;
    uint32_t flags = 0;
    uint32_t remoteAddress = 0;
    uint16_t remotePort = 0;
    uint32_t request = 0;  // the web request the connection carries; 0 for none
  };

  // The host lookup of one web request. It belongs to the first queued HttpGet entry with
  // its id, tag and address; while it is under way that entry and the later entries of its
  // id wait in the queue.
  struct HostLookup {
    enum class State { kIdle, kQueued, kResolving, kDone };
    State state = State::kIdle;
    bool cancelled = false;  // a close, cancel or reset came while the resolver ran
    int id = 0;
    int tag = 0;
    uint32_t request = 0;
    std::string url;
    std::string host;
    uint32_t address = 0;
  };

  bool Post(int id, RequestKind kind, int tag, const void* payload, int length, int delayMs);
  bool Enqueue(int id, RequestKind kind, int tag, const void* payload, int length, int delayMs);
  bool PostOpen(RequestKind kind, int id, uint32_t address, uint16_t port, uint16_t spare);
  // Wakes the poller thread out of its wait; a post on the poller thread needs none.
  void Wake();
  // Drops the lookup of a request that a cancel matching id and tag removes.
  void CancelLookup(int id, int tag);

  void DispatchRequests();
  RequestQueue::Step HandleRequest(const QueuedRequest& request);
  RequestQueue::Step HandleHttpGet(const QueuedRequest& request);
  RequestQueue::Step HttpGet(const QueuedRequest& entry, uint32_t request, const ParsedUrl& target);
  bool IsHeld(int id) const;
  // How long the pass may wait: until the earliest due time, at most two seconds.
  int WaitMs();
  void WaitForSockets();
  void RunLookups();

  int FindSlot(int id) const;
  void SetConnecting(PollerSlot& slot);
  int FindSlotOfSocket(int socket) const;
  int OpenSocket(uint32_t kind, int id, uint32_t address, uint16_t port);
  int AddSocket(uint32_t kind, int id, int socket, uint32_t address, uint16_t port);
  bool RemoveSocket(int id);
  void StartConnect(const PollerSlot& slot);
  bool SendOnSlot(int id, const uint8_t* bytes, int length);
  void ResetTable();

  void HandleReady(int slotIndex, bool fromReadSide);
  void ReadDatagrams(int slotIndex);
  void ReadStream(int slotIndex);
  // How a stream connection ended: the peer's ordinary close (kClosedAtOnce: right after the
  // connect, with nothing sent), or a reset, failed read or failed connect.
  enum class ConnectionEnd { kClosed, kClosedAtOnce, kFailed };
  void EndConnection(int slotIndex, ConnectionEnd end);
  void Deliver(const PollerSlot& slot);

  const MonotonicClock& clock_;
  const HostResolver& resolver_;
  const MessageSink showMessage_;
  WPollerListener* listener_ = nullptr;

  std::recursive_mutex queueLock_;
  RequestQueue requestQueue_;
  HostLookup lookup_;
  bool stopLookups_ = false;
  std::condition_variable_any lookupWanted_;
  std::thread lookupThread_;

  // An eventfd that posts from other threads write to, so the pass's wait ends.
  int wakeFd_ = -1;
  std::atomic<std::thread::id> pollerThread_{};

  // Poller thread only: what the dispatch walk has to report once it released the queue lock,
  // and the ids whose later entries the walk holds back.
  std::vector<std::string> walkMessages_;
  bool restartDone_ = false;
  std::vector<int> heldIds_;
  bool waitedForLookup_ = false;

  // Poller thread only.
  std::array<PollerSlot, kSlotCount> socketTable_{};
  SocketSet readSet_;
  SocketSet writeSet_;
  // Reads land here directly; OnData is handed the buffer itself.
  FixedBuffer received_;
  std::string errorText_;
};
