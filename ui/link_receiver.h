// LinkReceiver: the one running window takes the tel: and callto: links of later starts.
//
//   corvane tel:… (second start) ──QLocalSocket──▶ $XDG_RUNTIME_DIR/corvane/links
//                                                     │ (folder 0700, socket the user's only,
//                                                     │  peer's user id checked)
//                                                     ▼
//                                LinkReceiver (first start) ──▶ onLink(link)
//
// Deliver is what a second start does: it hands its link to the running instance and says
// whether one took it. Listen makes this process the running instance; a socket left behind by
// one that died is replaced. Each connection carries one link, ended by a line end or by the
// close; connections of another user are dropped unread. A connection that has not brought a
// whole link within kLinkWaitMs is closed, and at most kMostOpenLinks are open at once: one
// more is closed as it comes.
//
// Without a runtime folder ($XDG_RUNTIME_DIR unset or not the user's own private folder) there is
// no single instance: Deliver finds nobody and Listen declines.
//
// Threads: the thread of the Qt application (the window's). Ownership: owns its server and the
// connections it has accepted.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

inline constexpr int kLinkWaitMs = 2000;
inline constexpr int kMostOpenLinks = 8;

class LinkReceiver : public QObject {
  Q_OBJECT

 public:
  // runtimeFolder: the user's runtime folder; links come and go in its "corvane" folder.
  LinkReceiver(QString runtimeFolder, std::function<void(const std::string&)> onLink);
  ~LinkReceiver() override;

  // $XDG_RUNTIME_DIR, or empty.
  static QString UserRuntimeFolder();
  // Hands link to the instance listening under runtimeFolder; false when none took it.
  static bool Deliver(const QString& runtimeFolder, const std::string& link);

  // True when this process now takes the links.
  bool Listen();

 private:
  void Accept();
  static QString SocketPath(const QString& runtimeFolder, bool makeFolder);

  QString runtimeFolder_;
  std::function<void(const std::string&)> onLink_;
  QLocalServer server_;
  int openLinks_ = 0;
};
