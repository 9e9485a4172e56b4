/*
 * Checks that one process per program name takes the listening role and that later starts pass
 * their arguments to it over a local socket. Both sides live in this one process: start() picks
 * the role, and a signal spy on the first instance sees what the others sent once the event loop
 * runs. A second test puts a dead socket file in the way before the first start.
 */
#include "platform/ui/single_instance.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace psx::platform::ui {
namespace {

// The process id keeps test runs that share a runtime folder from meeting on the same socket.
QString unique_program(const char* name) {
  return QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(getpid());
}

TEST(SingleInstance, TheSecondInstanceHandsItsArgumentsToTheFirst) {
  const QString program = unique_program("psx-ui-two");
  SingleInstance first(program);
  ASSERT_EQ(first.start({QStringLiteral("reelix")}), SingleInstance::Role::First);
  EXPECT_TRUE(first.listening());
  EXPECT_TRUE(first.path().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
  QSignalSpy received(&first, &SingleInstance::arguments_received);

  const QStringList arguments{QStringLiteral("reelix"), QStringLiteral("/discs/ムービー.str"),
                              QStringLiteral("play")};
  SingleInstance second(program);
  EXPECT_EQ(second.start(arguments), SingleInstance::Role::Forwarded);
  EXPECT_FALSE(second.listening());
  ASSERT_TRUE(received.wait(3000));
  EXPECT_EQ(received.takeFirst().at(0).toStringList(), arguments);

  // And again: the first keeps listening.
  SingleInstance third(program);
  EXPECT_EQ(third.start({QStringLiteral("x")}), SingleInstance::Role::Forwarded);
  // The signal may already have come while third.start() ran. wait() counts only new signals and
  // would then time out, so the count is looked at first.
  ASSERT_TRUE(received.count() == 1 || received.wait(3000));
  EXPECT_EQ(received.takeFirst().at(0).toStringList(), QStringList{QStringLiteral("x")});
}

TEST(SingleInstance, ASocketLeftByADeadInstanceIsReplaced) {
  const QString program = unique_program("psx-ui-stale");
  const QByteArray path = SingleInstance::socket_path(program).toLocal8Bit();
  // A socket file nobody listens on, as a crashed instance leaves it.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never copied to, so the path stays terminated.
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor leaves the file that bind() made, so the path exists but refuses
  // connections.
  close(fd);
  ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

  SingleInstance first(program);
  EXPECT_EQ(first.start({}, 500), SingleInstance::Role::First);
  QSignalSpy received(&first, &SingleInstance::arguments_received);
  SingleInstance second(program);
  // Forwarding succeeds only if the first instance really listens at the path the dead file held.
  EXPECT_EQ(second.start({QStringLiteral("a")}), SingleInstance::Role::Forwarded);
  EXPECT_TRUE(received.wait(3000));
}

}  // namespace
}  // namespace psx::platform::ui
