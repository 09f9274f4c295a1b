// SocketSet: the poller's read or write set: at most 64 sockets, kept in insertion order.
//
// The order is the order in which the poller walks ready sockets.
//
// Threads: a plain value, used by the poller thread only. It holds descriptors, owns none.
#pragma once

#include <array>

class SocketSet {
 public:
  static constexpr int kCapacity = 64;

  bool Contains(int socket) const;
  // True when the socket is in the set afterwards: false when the set is full or the
  // descriptor is negative.
  bool Add(int socket);
  // Removes the socket, keeping the order of the others; no effect when it is absent.
  void Remove(int socket);
  void Clear() { size_ = 0; }

  int Size() const { return size_; }
  bool IsEmpty() const { return size_ == 0; }
  int operator[](int index) const { return sockets_[index]; }

 private:
  std::array<int, kCapacity> sockets_{};
  int size_ = 0;
};
