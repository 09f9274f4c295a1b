// LinkReceiver: the one running window of a user and data folder takes the tel: and callto:
// links of later starts, and answers each.
//
//   corvane tel:… (second start) ──QLocalSocket──▶ $XDG_RUNTIME_DIR/corvane/links-HASH
//        ▲                                            │ (folder 0700, socket the user's only,
//        │                                            │  peer's user id checked; HASH names
//        │                                            │  the data folder)
//        │                                            ▼
//        └── "taken" or "refused REASON" ◀── LinkReceiver (first start) ──▶ onLink(link)
//
// Deliver is what a later start does: it hands its link (or an empty one, which only asks the
// running window to come to the front) to the running instance and waits up to kLinkWaitMs for
// its answer. Nobody listening means there is no running instance, and the caller becomes it
// (Listen). The instance holds a lock file beside the socket for its life, so a second
// process never takes the socket of a live one, while a socket left behind by one that died is
// replaced. The socket's name holds a
// hash of the data folder, so two windows never share one account's files, while two data
// folders may each have their window.
//
// On the wire, each connection carries one link ended by a line end (or by the close), and the
// receiver answers with one line: "taken", or "refused " and the reason, once onLink has
// decided. Connections of another user are dropped unread. A connection that has not brought a
// whole link within kLinkWaitMs is closed; at most kMostOpenLinks wait at once, and one more
// closes the oldest waiting one, so a new sender always gets in.
//
// Without a runtime folder ($XDG_RUNTIME_DIR unset or not the user's own private folder) there is
// no single instance: Deliver finds nobody and Listen declines.
//
// Threads: the thread of the Qt application (the window's). Ownership: owns its server and the
// connections it has accepted.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

inline constexpr int kLinkWaitMs = 2000;
inline constexpr int kMostOpenLinks = 8;

struct LinkDelivery {
  enum class Outcome {
    kNobody,    // no instance listens: this start may become it
    kTaken,     // the running instance took the link
    kRefused,   // it refused the link, for reason
    kNoAnswer,  // it did not answer within kLinkWaitMs
  };
  Outcome outcome = Outcome::kNobody;
  std::string reason;
};

class LinkReceiver : public QObject {
  Q_OBJECT

 public:
  // What became of a link: "" when it was taken, else why not (one line).
  using LinkHandler = std::function<std::string(const std::string& link)>;

  // runtimeFolder: the user's runtime folder; links come and go in its "corvane" folder, on a
  // socket of dataFolder's.
  LinkReceiver(QString runtimeFolder, std::filesystem::path dataFolder, LinkHandler onLink);
  ~LinkReceiver() override;

  // $XDG_RUNTIME_DIR, or empty.
  static QString UserRuntimeFolder();
  // Hands link ("" asks only for the window) to the instance of dataFolder under runtimeFolder.
  static LinkDelivery Deliver(const QString& runtimeFolder, const std::filesystem::path& dataFolder,
                              const std::string& link);

  // The socket of dataFolder's instance under runtimeFolder; empty without a private runtime
  // folder.
  static QString SocketPath(const QString& runtimeFolder, const std::filesystem::path& dataFolder,
                            bool makeFolder = false);

  enum class Listening {
    kListening,    // this process now takes the links
    kAnotherRuns,  // another instance holds the socket (it may still be starting)
    kUnavailable,  // no private runtime folder, or the socket cannot be made
  };
  Listening Listen();

 private:
  void Accept();
  void Take(QLocalSocket* socket);
  void Forget(QLocalSocket* socket);

  QString runtimeFolder_;
  std::filesystem::path dataFolder_;
  LinkHandler onLink_;
  QLocalServer server_;
  int lockFd_ = -1;  // held while this process is the instance
  // The connections still waiting for their link, oldest first.
  std::deque<QPointer<QLocalSocket>> waiting_;
};
