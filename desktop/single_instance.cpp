// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/single_instance.h"

#include <QLocalSocket>

#include "desktop/instance_posix.h"
#include "sys/text.h"

// Receives the paths that later starts send over a local socket. Listen opens it, and each
// connection gathers bytes in its own buffer until DecodeHandOver accepts them; then the paths go
// to receive_ and the sender gets its answer. The work is done in signal handlers, so it needs a
// running event loop.
t_InstanceServer::t_InstanceServer(QString socket_path, std::function<void(const std::vector<std::wstring>&)> receive)
    : socket_path_(std::move(socket_path)), receive_(std::move(receive)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // The read handler holds this buffer, so a message that arrives in several pieces adds up
      // across its calls.
      auto buffer = std::make_shared<std::string>();
      connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        const QByteArray bytes = socket->readAll();
        buffer->append(bytes.constData(), static_cast<size_t>(bytes.size()));
        std::vector<std::string> names;
        bool bad = false;
        if (!DecodeHandOver(*buffer, names, bad)) {
          if (bad) socket->abort();  // not a start of this program
          return;                    // else the rest is still coming
        }
        buffer->clear();
        std::vector<std::wstring> paths;
        paths.reserve(names.size());
        for (const std::string& name : names) paths.push_back(mox::sys::FromSystemName(name));
        receive_(paths);
        // Written after receive_ returns, so the sender hears back only once its paths are handed
        // on.
        socket->write("1");
        socket->flush();
      });
    }
  });
}

bool t_InstanceServer::Listen() {
  QLocalServer::removeServer(socket_path_);
  return server_.listen(socket_path_);
}
