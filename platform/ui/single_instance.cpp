/*
 * Tries the socket as a client first and becomes the server only when nobody answers. start()
 * sends the arguments, and if that fails it clears the path, listens, and sends once more should
 * listening fail too. A message is one string list serialised with QDataStream and has no length
 * prefix of its own: the sender closing the connection marks its end. The receiving side therefore
 * gathers bytes until the disconnect and decodes them only then.
 */
#include "platform/ui/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include <memory>

namespace psx::platform::ui {
namespace {

// Writer and reader both set this version, so programs built against different Qt releases still
// understand each other's argument lists.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

}  // namespace

SingleInstance::SingleInstance(const QString& program, QObject* parent)
    : QObject(parent), path_(socket_path(program)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socket_path(const QString& program) {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
  // Program "demo" run by user 1000 gives "demo-1000.sock"; the user id keeps users apart when the
  // folder is the shared temporary one.
  return QDir(folder).filePath(QStringLiteral("%1-%2.sock").arg(program).arg(getuid()));
}

bool SingleInstance::listening() const { return server_ && server_->isListening(); }

SingleInstance::Role SingleInstance::start(const QStringList& arguments, int timeout_ms) {
  if (listening()) return Role::First;
  if (send(arguments, timeout_ms)) return Role::Forwarded;
  // Nobody answers: whatever socket file is there is stale.
  QLocalServer::removeServer(path_);
  server_ = new QLocalServer(this);
  // Limits the socket to the same user. listen() applies the option, so it has to be set before
  // that call.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) {
    delete server_;
    server_ = nullptr;
    // Another instance may have started between our attempt and now.
    return send(arguments, timeout_ms) ? Role::Forwarded : Role::Alone;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
  return Role::First;
}

bool SingleInstance::send(const QStringList& arguments, int timeout_ms) const {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(timeout_ms)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out.setVersion(kStreamVersion);
  out << arguments;
  socket.write(message);
  // No event loop runs here, so the waits push the bytes out. The timeout applies to each wait,
  // not to the whole transfer.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeout_ms)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeout_ms);
  return true;
}

void SingleInstance::accept_connections() {
  struct Incoming {
    QByteArray data;
    bool done = false;
  };
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // The sender closes after writing; the whole message is there once it has.
    auto incoming = std::make_shared<Incoming>();
    const auto finish = [this, socket, incoming] {
      if (incoming->done) return;
      incoming->done = true;
      incoming->data.append(socket->readAll());
      socket->deleteLater();
      QDataStream in(incoming->data);
      in.setVersion(kStreamVersion);
      QStringList arguments;
      in >> arguments;
      // A message cut short or malformed leaves a bad stream status and is dropped without a
      // signal.
      if (in.status() == QDataStream::Ok) emit arguments_received(arguments);
    };
    connect(socket, &QLocalSocket::readyRead, this,
            [socket, incoming] { incoming->data.append(socket->readAll()); });
    connect(socket, &QLocalSocket::disconnected, this, finish);
    // A quick sender may have closed before the connections above were made, and then no further
    // disconnected signal comes. The done flag keeps the message from being delivered twice.
    if (socket->state() == QLocalSocket::UnconnectedState) finish();
  }
}

}  // namespace psx::platform::ui
