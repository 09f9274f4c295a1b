#include "net/socket_set.h"

#include <algorithm>

bool SocketSet::Contains(int socket) const {
  return std::find(sockets_.begin(), sockets_.begin() + size_, socket) != sockets_.begin() + size_;
}

bool SocketSet::Add(int socket) {
  // Checked first, so a full set still accepts its members.
  if (Contains(socket)) return true;
  if (size_ == kCapacity || socket < 0) return false;
  sockets_[size_++] = socket;
  return true;
}

void SocketSet::Remove(int socket) {
  const auto end = sockets_.begin() + size_;
  const auto kept = std::remove(sockets_.begin(), end, socket);
  size_ = static_cast<int>(kept - sockets_.begin());
}
