// NetworkMonitor: tells the window when the machine's network has changed.
//
//   QNetworkInformation (the first backend that can tell reachability) ──▶ NetworkMonitor
//        reachability became usable again, or the transport (Wi-Fi, Ethernet…) changed
//                                                           ──▶ onChange (once per change)
//
// A change to "disconnected" or "unknown" is not reported: nothing can be signed in then, and
// the return of the network is. Where Qt has no usable backend, Present() is false and nothing
// is ever reported.
//
// Threads: the window's thread. Ownership: borrows Qt's one QNetworkInformation instance.
#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <functional>

class NetworkMonitor : public QObject {
  Q_OBJECT

 public:
  // With useSystemBackend false no backend is loaded and only the two calls below report.
  explicit NetworkMonitor(std::function<void()> onChange, bool useSystemBackend = true);

  bool Present() const { return present_; }
  // What the backend's signals call; public so tests can play a backend.
  void ReachabilityChanged(QNetworkInformation::Reachability reachability);
  void TransportMediumChanged(QNetworkInformation::TransportMedium medium);

 private:
  static bool Usable(QNetworkInformation::Reachability reachability);

  std::function<void()> onChange_;
  bool present_ = false;
  QNetworkInformation::Reachability reachability_ = QNetworkInformation::Reachability::Unknown;
  QNetworkInformation::TransportMedium medium_ = QNetworkInformation::TransportMedium::Unknown;
};
