// strandor: starts one of the sibling tools (sevrin, sevrinf, dormaf) that lie beside it,
// with a source and an output name.
#include <QApplication>

#include "strandor/launch.h"
#include "strandor/launcher_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(psx::strandor::kWindowTitle));
  psx::strandor::LauncherWindow window(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
  window.show();
  return QApplication::exec();
}
