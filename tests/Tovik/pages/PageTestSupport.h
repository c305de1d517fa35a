#pragma once
// A store, a notification centre and a fake clock to make island pages
// with, and the few pixel and control look-ups the page tests share.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <optional>

#include "AppState.h"
#include "IslandPage.h"
#include "IslandViewContent.h"
#include "NotificationCenter.h"
#include "QtTestSupport.h"
#include "UserDefaults.h"

struct PageHarness {
  explicit PageHarness(CodexJSON::Object stored = {}) : defaults(std::move(stored)) { testApplication(); }

  IslandViewContent::Services services() {
    return {state, notifications, [this] { return now; }};
  }
  std::unique_ptr<IslandPage> make(IslandView view) {
    auto page = IslandViewContent::makePage(view, IslandViewContent::build(view, state), services());
    page->setSize(pageSize);
    return page;
  }

  MemoryUserDefaults defaults;
  AppState state{defaults, AppStateServices{}};
  NotificationCenter notifications;
  double now = 100;
  // The page frame of the open island on a 160-high page.
  QSizeF pageSize{500, 108};
};

// The page drawn on black at a device pixel ratio.
inline QImage render(IslandPage& page, double now, double dpr = 1) {
  QImage image((page.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  page.paint(p, now);
  return image;
}

// Text and icons: light and without much colour (the washes are coloured).
inline bool isBright(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) > 110; }

// The leftmost column (in image pixels) of `region` holding a bright pixel.
inline std::optional<int> leftmostBright(const QImage& image, QRect region) {
  region &= image.rect();
  for (int x = region.left(); x <= region.right(); ++x)
    for (int y = region.top(); y <= region.bottom(); ++y)
      if (isBright(image.pixel(x, y))) return x;
  return std::nullopt;
}

inline bool anyBright(const QImage& image, QRect region) { return leftmostBright(image, region).has_value(); }

inline std::optional<IslandPage::Control> control(const IslandPage& page, QAccessible::Role role,
                                                   const QString& name) {
  for (const IslandPage::Control& c : page.controls())
    if (c.role == role && c.name == name) return c;
  return std::nullopt;
}

// A click at the middle of a control, as the pointer gives it.
inline void click(IslandPage& page, const IslandPage::Control& c, double now) {
  ASSERT_TRUE(page.press(c.rect.center(), now)) << c.name.toStdString();
  page.release(c.rect.center(), now);
}

inline void saveShot(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(TOVIK_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  ASSERT_TRUE(image.save(dir + "/" + name)) << name.toStdString();
}
