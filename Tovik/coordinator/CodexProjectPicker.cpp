/*
 * Runs a modal Qt dialog for one folder, with an explanatory label added to the dialog's own
 * layout.
 */
#include "CodexProjectPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace CodexProjectPicker {

std::optional<std::filesystem::path> choose() {
  // Qt's own dialog, so that the message can stand in it.
  QFileDialog dialog(nullptr, QString::fromUtf8(title), QDir::homePath());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::Accept, QObject::tr("Connect"));
  // If the layout is not a grid, the cast gives null and the dialog opens without the message.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    auto* label = new QLabel(QString::fromUtf8(message), &dialog);
    label->setWordWrap(true);
    // Rows count from 0, so rowCount() is the first free row below the existing ones; the label
    // spans all columns.
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.size() != 1) return std::nullopt;
  return std::filesystem::path(chosen.front().toStdString());
}

}  // namespace CodexProjectPicker
