// Another application that drags files: a small window that, when a button
// goes down on it, starts a drag of the file URLs given as arguments and
// prints the drag's outcome ("copy" or "none") when it ends; "ready" once
// it is mapped and drawn, so a button may go down on it. It stays up
// afterwards: the target asks for the dropped data after the drag has ended
// on this side, and the test ends it. It asks for the keyboard when shown
// and prints each key typed into it ("key a").

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace {

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "copy" : "none");
    std::fflush(stdout);
  }
  void showEvent(QShowEvent*) override { activateWindow(); }
  // Drawn once the server has mapped it: before that a press went nowhere.
  void paintEvent(QPaintEvent*) override {
    if (std::exchange(drawn_, true)) return;
    std::printf("ready\n");
    std::fflush(stdout);
  }
  void keyPressEvent(QKeyEvent* event) override {
    std::printf("key %s\n", event->text().toUtf8().constData());
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
  bool drawn_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  Source source(urls);
  source.setWindowFlag(Qt::FramelessWindowHint);
  source.setGeometry(860, 500, 200, 200);
  source.show();
  // Never outlives a test that failed to end it.
  QTimer::singleShot(120'000, &app, &QApplication::quit);
  return app.exec();
}
