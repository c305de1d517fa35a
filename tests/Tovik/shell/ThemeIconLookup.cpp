// Looks an icon up in the freedesktop icon theme as a launcher does (Qt's
// own theme loader, in the hicolor theme every desktop falls back to) and
// checks that what it finds is the installed picture.
//   theme_icon_lookup NAME PNG     exit 0: found and the same; 1: not
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace {

// The mean difference of two pictures' channels, 0 to 255; 255 when their
// sizes differ.
double meanDifference(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
             std::abs(qAlpha(p) - qAlpha(q));
    }
  return sum / (4.0 * a.width() * a.height());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: theme_icon_lookup NAME PNG\n", stderr);
    return 2;
  }
  // The offscreen platform names no icon folders; these are the desktop's:
  // the data folders' icons/ (XDG_DATA_HOME first, then XDG_DATA_DIRS).
  QIcon::setThemeSearchPaths(
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                QStandardPaths::LocateDirectory));
  QIcon::setThemeName(QStringLiteral("hicolor"));
  const QString name = QString::fromLocal8Bit(argv[1]);
  const QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull()) {
    std::fprintf(stderr, "the icon theme has no icon named %s (searched %s)\n", argv[1],
                 qPrintable(QIcon::themeSearchPaths().join(QLatin1Char(':'))));
    return 1;
  }
  const QImage wanted = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage found = icon.pixmap(wanted.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Where the theme offers the scalable icon for a size too, the launcher
  // may draw that: the same picture but for the edges' smoothing.
  const double difference = meanDifference(found, wanted);
  if (difference > 2.0) {
    std::fprintf(stderr, "the theme's %s is not the picture in %s (differs by %.1f of 255 on average)\n", argv[1],
                 argv[2], difference);
    return 1;
  }
  return 0;
}
