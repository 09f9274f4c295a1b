// The two faces of the socket poller that the dialer agent sees.
//
// PollerQueue: the posting operations. The agent never touches a socket; it queues requests
// (open, send, web fetch, close, restart) with a due time, and the poller carries them out on
// its own thread. Posting is safe from any thread and never waits on the network.
//
// WPollerListener: what the poller delivers. All its calls run on the poller thread. OnData
// is handed the poller's own receive buffer, holding exactly length bytes: the callee reads it
// during the call and copies what it keeps. A stream connection ends in exactly one of
// OnConnectionClosed (the peer closed it in the ordinary way, after all it sent) and
// OnConnectionFailed (a reset, a failed read or a failed connect: what arrived may be cut short).
//
// Request numbers: the poster of a web request numbers it (PostHttpGet), and every call about
// the connection that carries it names that number; a connection opened with PostOpenTcp or
// PostOpenUdp is numbered 0. A caller that asks again on the same id tells the end and the last
// bytes of an earlier connection, reported after it gave that one up, from its new request's.
// The end of a connection drops what was queued for it (its sends, opens and closes), never a
// web request on its id that has not started yet: that one opens a connection of its own.
//
// Connection ids are chosen by the agent: 128 portal settings, 129 balance, 131 SMS service,
// r * 16 + 1, 2 or 3 for the UDP registration, UDP test and TCP channel of relay r.
#pragma once

#include <cstdint>

#include "foundation/fixed_buffer.h"

enum class RequestKind : uint16_t {
  ResetAll = 0,
  Restart = 1,
  HttpGet = 2,
  Send = 3,
  OpenTcp = 4,
  OpenUdp = 5,
  Close = 6,
};

class PollerQueue {
 public:
  virtual ~PollerQueue() = default;
  virtual bool PostHttpGet(int id, const FixedBuffer& url, int tag, int delayMs,
                           uint32_t request) = 0;
  virtual bool PostSend(int id, const FixedBuffer& bytes, int tag, int delayMs) = 0;
  virtual bool PostOpenTcp(int id, uint32_t address, uint16_t port, uint16_t spare) = 0;
  virtual bool PostOpenUdp(int id, uint32_t address, uint16_t port, uint16_t spare) = 0;
  // Cancels every queued entry of id, then queues the close.
  virtual bool PostClose(int id) = 0;
  virtual bool PostRestart() = 0;
  virtual bool PostResetAll() = 0;
  // Removes queued entries; -1 for id or tag matches any.
  virtual void CancelQueued(int id, int tag) = 0;
};

class WPollerListener {
 public:
  virtual ~WPollerListener() = default;
  virtual void OnPollerReady(bool ok, int value) = 0;
  virtual void OnConnectionClosed(int id, uint32_t request) = 0;
  virtual void OnConnectionFailed(int id, uint32_t request) = 0;
  virtual void OnData(int id, const FixedBuffer& data, int length, uint32_t request) = 0;
};
