#include "desktop/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringList>
#include <unistd.h>

namespace {
constexpr int kHandOverMilliseconds = 3000;
}

QString InstanceSocketPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QString("/kivra-encoder-%1.socket").arg(getuid());
}

// The paths go as a list of strings: a file name may hold any character
// (line feeds too).
bool HandToRunningInstance(const QString& socket_path, const std::vector<std::wstring>& paths) {
  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (!socket.waitForConnected(kHandOverMilliseconds)) return false;
  QStringList list;
  for (const std::wstring& path : paths) list << QString::fromStdWString(path);
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << list;
  socket.write(bytes);
  if (!socket.waitForBytesWritten(kHandOverMilliseconds)) return false;
  // The window answers with one byte once it has taken them.
  return socket.waitForReadyRead(kHandOverMilliseconds) && socket.read(1) == "1";
}

t_InstanceServer::t_InstanceServer(QString socket_path, std::function<void(const std::vector<std::wstring>&)> receive)
    : socket_path_(std::move(socket_path)), receive_(std::move(receive)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QDataStream stream(socket);
        stream.startTransaction();
        QStringList list;
        stream >> list;
        if (!stream.commitTransaction()) return;  // the rest is still coming
        std::vector<std::wstring> paths;
        for (const QString& path : list) paths.push_back(path.toStdWString());
        socket->write("1");
        socket->flush();
        receive_(paths);
      });
    }
  });
}

bool t_InstanceServer::Listen() {
  if (server_.listen(socket_path_)) return true;
  // A socket left by a window that was killed answers nobody: take its place.
  QLocalSocket probe;
  probe.connectToServer(socket_path_);
  if (probe.waitForConnected(kHandOverMilliseconds)) return false;
  QLocalServer::removeServer(socket_path_);
  return server_.listen(socket_path_);
}
