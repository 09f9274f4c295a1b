/*
 * Passes a link from a second start of the program to the running one over a local socket, and
 * serves both ends. Listen takes the lock and then the socket; Accept queues each connection of
 * the same user in waiting_; Take reads the link, calls the handler and writes the answer that
 * Deliver waits for. Both ends get their path from SocketPath, so they meet only when runtime
 * folder and data folder agree. Everything on the receiving side runs from Qt's event loop.
 */
#include "ui/link_receiver.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace {

constexpr qint64 kLongestLink = 4096;
constexpr char kTaken[] = "taken";
constexpr char kRefused[] = "refused ";

// A folder of the user's own that nobody else may use.
bool PrivateFolder(const QString& path) {
  // lstat does not follow a symbolic link, so a link to a folder is refused too. Any group or
  // other bit fails: 0700 & 077 is 0, while 0750 & 077 is 050.
  struct stat status {};
  return lstat(path.toLocal8Bit().constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

bool PeerIsThisUser(const QLocalSocket& socket) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                 &size) != 0) {
    return false;
  }
  return peer.uid == geteuid();
}

// A short name for a data folder, the same for every spelling of its path (FNV-1a, 64 bits).
QString FolderTag(const std::filesystem::path& dataFolder) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(dataFolder, error);
  // A path that cannot be resolved is hashed as given, so a tag always comes out.
  if (error) folder = dataFolder;
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : folder.string()) {
    hash = (hash ^ byte) * 1099511628211ull;
  }
  // Sixteen hexadecimal digits, zero-padded, and the closing zero byte.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return QString::fromLatin1(text);
}

// The answer's one line, without line ends inside it.
QByteArray Answer(const std::string& refusal) {
  if (refusal.empty()) return QByteArray(kTaken) + '\n';
  QByteArray line = QByteArray(kRefused) + QByteArray::fromStdString(refusal);
  // Deliver reads a single line, so a line end inside the reason would cut it short: "a\nb" goes
  // out as "a b".
  line.replace('\n', ' ').replace('\r', ' ');
  return line + '\n';
}

}  // namespace

LinkReceiver::LinkReceiver(QString runtimeFolder, std::filesystem::path dataFolder,
                           LinkHandler onLink)
    : runtimeFolder_(std::move(runtimeFolder)),
      dataFolder_(std::move(dataFolder)),
      onLink_(std::move(onLink)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &LinkReceiver::Accept);
}

LinkReceiver::~LinkReceiver() {
  // The server closes while the lock is still held. In the other order a new instance could take
  // the lock and listen, and this one would then remove its socket.
  server_.close();
  if (lockFd_ >= 0) close(lockFd_);
}

QString LinkReceiver::UserRuntimeFolder() {
  return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

QString LinkReceiver::SocketPath(const QString& runtimeFolder,
                                 const std::filesystem::path& dataFolder, bool makeFolder) {
  if (runtimeFolder.isEmpty() || !PrivateFolder(runtimeFolder)) return {};
  const QString folder = runtimeFolder + QStringLiteral("/corvane");
  // The result is not looked at: an existing folder is fine, and the check below decides either
  // way.
  if (makeFolder) mkdir(folder.toLocal8Bit().constData(), 0700);
  if (!PrivateFolder(folder)) return {};
  return folder + QStringLiteral("/links-") + FolderTag(dataFolder);
}

LinkDelivery LinkReceiver::Deliver(const QString& runtimeFolder,
                                   const std::filesystem::path& dataFolder,
                                   const std::string& link) {
  using Outcome = LinkDelivery::Outcome;
  const QString path = SocketPath(runtimeFolder, dataFolder, false);
  if (path.isEmpty()) return {};
  // One time limit covers connecting and waiting together: if connecting takes 300 ms, 1700 ms are
  // left for the answer.
  const QDeadlineTimer deadline(kLinkWaitMs);
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return {};
  socket.write(link.data(), static_cast<qint64>(link.size()));
  socket.write("\n", 1);
  // The wait also ends when the other side closes; a line that came before the close still counts.
  while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
         !deadline.hasExpired()) {
    socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  }
  if (!socket.canReadLine()) {
    return {Outcome::kNoAnswer, "the running Corvane did not answer within " +
                                    std::to_string(kLinkWaitMs / 1000) + " s"};
  }
  const std::string answer = socket.readLine(kLongestLink).trimmed().toStdString();
  socket.disconnectFromServer();
  if (answer == kTaken) return {Outcome::kTaken, {}};
  // sizeof counts the closing zero byte, so this skips the 8 characters of "refused ": "refused
  // busy" gives "busy".
  if (answer.starts_with(kRefused)) return {Outcome::kRefused, answer.substr(sizeof kRefused - 1)};
  return {Outcome::kNoAnswer, "the running Corvane answered " + answer};
}

LinkReceiver::Listening LinkReceiver::Listen() {
  const QString path = SocketPath(runtimeFolder_, dataFolder_, true);
  if (path.isEmpty()) return Listening::kUnavailable;
  // The instance is whoever holds the lock beside the socket; the lock goes with its process,
  // however that ends, and a socket file without it is what a crashed instance left.
  const QByteArray lockPath = (path + QStringLiteral(".lock")).toLocal8Bit();
  // Closed on exec, because a started program that inherited the descriptor would keep the lock
  // after this process ended.
  const int lock = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return Listening::kUnavailable;
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    close(lock);
    return errno == EWOULDBLOCK ? Listening::kAnotherRuns : Listening::kUnavailable;
  }
  // Only the holder of the lock gets here, so the socket file removed belongs to no live instance.
  QLocalServer::removeServer(path);
  if (!server_.listen(path)) {
    close(lock);
    return Listening::kUnavailable;
  }
  lockFd_ = lock;
  return Listening::kListening;
}

void LinkReceiver::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    if (!PeerIsThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The oldest waiting connections make room, so a new one always gets in.
    while (static_cast<int>(waiting_.size()) >= kMostOpenLinks) {
      QPointer<QLocalSocket> oldest = waiting_.front();
      waiting_.pop_front();
      if (oldest) {
        // Cut off before abort(), whose disconnected signal would otherwise run Take on a
        // connection that is being dropped.
        oldest->disconnect(this);
        oldest->abort();
        oldest->deleteLater();
      }
    }
    waiting_.emplace_back(socket);
    // The socket is the timer's context, so the timer goes with it. It also runs on after Take and
    // ends a connection whose sender never collects its answer.
    QTimer::singleShot(kLinkWaitMs, socket, [this, socket] {
      Forget(socket);
      socket->disconnect(this);
      socket->abort();
      socket->deleteLater();
    });
    socket->setReadBufferSize(kLongestLink);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Take(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->peek(kLongestLink).contains('\n')) Take(socket);
    });
  }
}

void LinkReceiver::Take(QLocalSocket* socket) {
  // Leaves the queue and drops the signals first, so that a later readyRead or disconnected cannot
  // hand the same link over twice.
  Forget(socket);
  socket->disconnect(this);
  const QByteArray bytes = socket->readAll();
  const qsizetype end = bytes.indexOf('\n');
  const std::string link = bytes.left(end).toStdString();
  const std::string refusal = onLink_(link);
  if (socket->state() == QLocalSocket::ConnectedState) {
    socket->write(Answer(refusal));
    socket->flush();
    // Closes once the answer is written.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
  } else {
    socket->deleteLater();
  }
}

void LinkReceiver::Forget(QLocalSocket* socket) {
  // Also sweeps out entries whose socket is already deleted, so they do not count towards
  // kMostOpenLinks.
  std::erase_if(waiting_, [socket](const QPointer<QLocalSocket>& waiting) {
    return waiting.isNull() || waiting.data() == socket;
  });
}
