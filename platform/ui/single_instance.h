// One running instance per user and program: the first instance listens on a local socket
// named after the program and the user; a second one sends its arguments there and ends,
// and the first gets them as a signal (the shell-open request of the Windows programs). A
// socket left behind by an instance that died is removed.
//
// Threads: UI thread; the signal comes from its event loop.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace psx::platform::ui {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    First,      // listening: this instance goes on and receives later arguments
    Forwarded,  // another instance took the arguments: end this one
    Alone,      // neither reached nor listening (no socket possible): go on without the channel
  };

  explicit SingleInstance(const QString& program, QObject* parent = nullptr);
  ~SingleInstance() override;

  // $XDG_RUNTIME_DIR (else the temporary folder) / PROGRAM-UID.sock
  static QString socket_path(const QString& program);

  Role start(const QStringList& arguments, int timeout_ms = 2000);
  bool listening() const;
  const QString& path() const { return path_; }

 signals:
  void arguments_received(const QStringList& arguments);

 private:
  bool send(const QStringList& arguments, int timeout_ms) const;
  void accept_connections();

  QString path_;
  QLocalServer* server_ = nullptr;
};

}  // namespace psx::platform::ui
