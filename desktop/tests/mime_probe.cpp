// Prints the MIME type the shared MIME database (XDG_DATA_DIRS) gives each file by its
// content alone, one per line.
#include <QMimeDatabase>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  const QMimeDatabase db;
  for (int i = 1; i < argc; ++i) {
    const QString type =
        db.mimeTypeForFile(QString::fromLocal8Bit(argv[i]), QMimeDatabase::MatchContent).name();
    std::printf("%s\n", type.toUtf8().constData());
  }
  return 0;
}
