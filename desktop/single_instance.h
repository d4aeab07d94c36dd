// One window per user: the first start listens on a local socket in the
// user's runtime folder; a later start hands its paths to it over that
// socket and ends, so that clips opened from a file manager join the running
// queue instead of being lost.
#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

// The socket's path for this user.
QString InstanceSocketPath();

// Hands `paths` to a running window; true when one took them.
bool HandToRunningInstance(const QString& socket_path, const std::vector<std::wstring>& paths);

class t_InstanceServer final : public QObject {
  Q_OBJECT
 public:
  // `receive` gets the paths each later start hands over.
  t_InstanceServer(QString socket_path, std::function<void(const std::vector<std::wstring>&)> receive);
  // Listens, replacing a socket that no window answers on; false when
  // another window listens already.
  bool Listen();

 private:
  QString socket_path_;
  std::function<void(const std::vector<std::wstring>&)> receive_;
  QLocalServer server_;
};
