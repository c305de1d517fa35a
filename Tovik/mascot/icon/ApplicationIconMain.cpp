// tovik-icon: writes the application icon into an icon theme folder, as
// PNGs of the sizes launchers ask for and as a scalable SVG.
//   tovik-icon OUTDIR     (writes OUTDIR/hicolor/...)

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "ApplicationIcon.h"

namespace {

// False when the painter cannot start on the file or cannot finish; the drawing is complete only
// after end(), so its result is the answer.
bool writeSvg(const QString& path, int side) {
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(QSize(side, side));
  svg.setViewBox(QRect(0, 0, side, side));
  svg.setTitle(QStringLiteral("Tovik"));
  QPainter p;
  if (!p.begin(&svg)) return false;
  ApplicationIcon::paint(p, side);
  return p.end();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which loads its platform plugin on construction; offscreen
  // lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: tovik-icon OUTDIR\n", stderr);
    return 2;
  }
  const QDir theme(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor"));
  const QString file = QStringLiteral("/apps/") + ApplicationIcon::name;
  bool written = true;
  // Both %1 take the same number, so 16 gives the folder 16x16. After the first failure && skips
  // the work of all later sizes and of the SVG, while files already written stay.
  for (int pixels : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const QString folder = theme.filePath(QStringLiteral("%1x%1").arg(pixels));
    written = written && QDir().mkpath(folder + QStringLiteral("/apps")) &&
              ApplicationIcon::image(pixels).save(folder + file + QStringLiteral(".png"));
  }
  // The SVG's 256 sets only its nominal size and view box.
  const QString scalable = theme.filePath(QStringLiteral("scalable"));
  written = written && QDir().mkpath(scalable + QStringLiteral("/apps")) &&
            writeSvg(scalable + file + QStringLiteral(".svg"), 256);
  if (!written) {
    std::fprintf(stderr, "tovik-icon: cannot write the icon into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
