/*
 * Shows the app's name and version in large bold type, centred at the top of an otherwise empty
 * widget.
 */
#include "SettingsView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

SettingsView::SettingsView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsView"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Tovik %1").arg(QCoreApplication::applicationVersion()), this);
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  // Takes up the spare height below the title.
  layout->addStretch();
}
