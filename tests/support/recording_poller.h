// A PollerQueue that only records what is posted, in order, for tests of the agent's traffic.
#pragma once

#include <string>
#include <vector>

#include "foundation/poller_interfaces.h"

// One posted request of whichever kind; members a kind does not use stay zero or empty, so tests
// can compare them without first looking at the kind.
struct PostedRequest {
  RequestKind kind;
  int id = 0;
  int tag = 0;
  int delayMs = 0;
  std::string payload;
  uint32_t address = 0;
  uint16_t port = 0;
  uint16_t spare = 0;
  uint32_t request = 0;  // the number of a web request
};

struct CancelRequest {
  int id;
  int tag;
};

class RecordingPoller : public PollerQueue {
 public:
  // The only post that carries a request number, which LatestRequest later looks up.
  bool PostHttpGet(int id, const FixedBuffer& url, int tag, int delayMs,
                   uint32_t request) override {
    return Record({RequestKind::HttpGet, id, tag, delayMs, Text(url), 0, 0, 0, request});
  }
  bool PostSend(int id, const FixedBuffer& bytes, int tag, int delayMs) override {
    return Record({RequestKind::Send, id, tag, delayMs, Text(bytes)});
  }
  // Opening a connection has no tag, delay or payload, so these are filled in as zero and empty to
  // reach the address members.
  bool PostOpenTcp(int id, uint32_t address, uint16_t port, uint16_t spare) override {
    return Record({RequestKind::OpenTcp, id, 0, 0, {}, address, port, spare});
  }
  bool PostOpenUdp(int id, uint32_t address, uint16_t port, uint16_t spare) override {
    return Record({RequestKind::OpenUdp, id, 0, 0, {}, address, port, spare});
  }
  bool PostClose(int id) override { return Record({RequestKind::Close, id, 0, 0, {}}); }
  bool PostRestart() override { return Record({RequestKind::Restart, 0, 0, 0, {}}); }
  bool PostResetAll() override { return Record({RequestKind::ResetAll, 0, 0, 0, {}}); }
  // Only notes the cancellation: the matching entries stay in posts, so a test sees both what was
  // posted and what was cancelled.
  void CancelQueued(int id, int tag) override { cancels.push_back({id, tag}); }

  std::vector<PostedRequest> OfKind(RequestKind kind) const {
    std::vector<PostedRequest> found;
    for (const auto& p : posts) {
      if (p.kind == kind) found.push_back(p);
    }
    return found;
  }
  // The number of the last web request posted on id; 0 when none was.
  uint32_t LatestRequest(int id) const {
    // Searches from the newest post backwards, so a repeated request on the same id gives its
    // latest number.
    for (auto p = posts.rbegin(); p != posts.rend(); ++p) {
      if (p->kind == RequestKind::HttpGet && p->id == id) return p->request;
    }
    return 0;
  }
  void Clear() {
    posts.clear();
    cancels.clear();
  }

  std::vector<PostedRequest> posts;
  std::vector<CancelRequest> cancels;

 private:
  static std::string Text(const FixedBuffer& b) { return std::string(b.Ptr(), b.Length()); }
  // Reports success each time, so the caller under test goes on as if the queue had accepted the
  // request.
  bool Record(PostedRequest request) {
    posts.push_back(std::move(request));
    return true;
  }
};
