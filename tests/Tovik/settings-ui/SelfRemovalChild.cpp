// Runs the app's self-removal with its real services, as the settings
// window's confirmation does, once the person confirms (a line on standard
// input), prints what it reports and ends with status 0.

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "UninstallerServices.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string confirmed;
  std::getline(std::cin, confirmed);
  Uninstaller::run(UninstallerServices::standard(), [](Uninstaller::Result result) {
    for (const QString& problem : result.problems) std::fprintf(stdout, "problem: %s\n", qPrintable(problem));
    std::fprintf(stdout, "movedApp: %d\n", result.movedApp ? 1 : 0);
    for (const QString& kept : result.kept) std::fprintf(stdout, "kept: %s\n", qPrintable(kept));
    std::fflush(stdout);
    ::_exit(0);
  });
  return app.exec();
}
