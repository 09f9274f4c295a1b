#include "ui/link_receiver.h"

#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDeliveryWaitMs = 2000;
constexpr qint64 kLongestLink = 4096;

// A folder of the user's own that nobody else may use.
bool PrivateFolder(const QString& path) {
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

}  // namespace

LinkReceiver::LinkReceiver(QString runtimeFolder, std::function<void(const std::string&)> onLink)
    : runtimeFolder_(std::move(runtimeFolder)), onLink_(std::move(onLink)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &LinkReceiver::Accept);
}

LinkReceiver::~LinkReceiver() {
  server_.close();
}

QString LinkReceiver::UserRuntimeFolder() {
  return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

QString LinkReceiver::SocketPath(const QString& runtimeFolder, bool makeFolder) {
  if (runtimeFolder.isEmpty() || !PrivateFolder(runtimeFolder)) return {};
  const QString folder = runtimeFolder + QStringLiteral("/corvane");
  if (makeFolder) mkdir(folder.toLocal8Bit().constData(), 0700);
  if (!PrivateFolder(folder)) return {};
  return folder + QStringLiteral("/links");
}

bool LinkReceiver::Deliver(const QString& runtimeFolder, const std::string& link) {
  const QString path = SocketPath(runtimeFolder, false);
  if (path.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(path, QIODevice::WriteOnly);
  if (!socket.waitForConnected(kDeliveryWaitMs)) return false;
  socket.write(link.data(), static_cast<qint64>(link.size()));
  socket.write("\n", 1);
  const bool written = socket.waitForBytesWritten(kDeliveryWaitMs) && socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  return written;
}

bool LinkReceiver::Listen() {
  const QString path = SocketPath(runtimeFolder_, true);
  if (path.isEmpty()) return false;
  if (server_.listen(path)) return true;
  // A socket file nobody answers on is what a crashed instance leaves.
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(kDeliveryWaitMs)) return false;
  QLocalServer::removeServer(path);
  return server_.listen(path);
}

void LinkReceiver::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    if (openLinks_ >= kMostOpenLinks || !PeerIsThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++openLinks_;
    // Counted down through the server, whose connections outlive the disconnect(this) below.
    connect(socket, &QObject::destroyed, &server_, [this] { --openLinks_; });
    QTimer::singleShot(kLinkWaitMs, socket, [this, socket] {
      socket->disconnect(this);
      socket->abort();
      socket->deleteLater();
    });
    socket->setReadBufferSize(kLongestLink);
    const auto take = [this, socket] {
      socket->disconnect(this);
      const QByteArray bytes = socket->readAll();
      const qsizetype end = bytes.indexOf('\n');
      const std::string link = bytes.left(end).toStdString();
      socket->deleteLater();
      onLink_(link);
    };
    connect(socket, &QLocalSocket::disconnected, this, take);
    connect(socket, &QLocalSocket::readyRead, this, [socket, take] {
      if (socket->peek(kLongestLink).contains('\n')) take();
    });
  }
}
