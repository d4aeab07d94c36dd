// SPDX-License-Identifier: GPL-2.0-or-later
// One window per user (see instance_posix.h for the decision): the window's
// end of the hand-over. It listens on a socket in the user's runtime folder
// and queues the paths each later start sends, answering once they are its.
#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class t_InstanceServer final : public QObject {
  Q_OBJECT
 public:
  // `receive` gets the paths each later start hands over, as the system's
  // names (bytes that need not be UTF-8, decoded as the command line is).
  t_InstanceServer(QString socket_path, std::function<void(const std::vector<std::wstring>&)> receive);
  // Listens. Only the holder of the instance lock calls this, so a socket
  // found there was left by a window that has ended, and is replaced.
  bool Listen();

 private:
  QString socket_path_;
  std::function<void(const std::vector<std::wstring>&)> receive_;
  QLocalServer server_;
};
