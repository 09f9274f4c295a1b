/*
 * Remembers the last reachability and transport medium, and calls the callback when a new value
 * differs from the remembered one and the network is usable.
 */
#include "ui/network_monitor.h"

NetworkMonitor::NetworkMonitor(std::function<void()> onChange, bool useSystemBackend)
    : onChange_(std::move(onChange)) {
  if (!useSystemBackend) return;
  present_ = QNetworkInformation::loadDefaultBackend() ||
             QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  QNetworkInformation* information = QNetworkInformation::instance();
  if (!present_ || information == nullptr) {
    present_ = false;
    return;
  }
  // Read before connecting, so the first signal is compared with the real state rather than with
  // Unknown.
  reachability_ = information->reachability();
  medium_ = information->transportMedium();
  connect(information, &QNetworkInformation::reachabilityChanged, this,
          &NetworkMonitor::ReachabilityChanged);
  connect(information, &QNetworkInformation::transportMediumChanged, this,
          &NetworkMonitor::TransportMediumChanged);
}

// Local and Site count as usable too, not just Online.
bool NetworkMonitor::Usable(QNetworkInformation::Reachability reachability) {
  return reachability != QNetworkInformation::Reachability::Disconnected &&
         reachability != QNetworkInformation::Reachability::Unknown;
}

void NetworkMonitor::ReachabilityChanged(QNetworkInformation::Reachability reachability) {
  const bool changed = reachability != reachability_;
  reachability_ = reachability;
  if (changed && Usable(reachability)) onChange_();
}

void NetworkMonitor::TransportMediumChanged(QNetworkInformation::TransportMedium medium) {
  const bool changed = medium != medium_;
  // Stored even while unreachable: Ethernet arriving during Disconnected is silent here, and the
  // later change to Online makes the one call.
  medium_ = medium;
  if (changed && medium != QNetworkInformation::TransportMedium::Unknown && Usable(reachability_)) {
    onChange_();
  }
}
