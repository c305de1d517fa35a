#pragma once
// The few widget shapes every settings section is made of, so each pane
// reads as its layout and nothing else: texts at a point size (secondary
// ones dimmed), buttons and switches named for assistive technology by their
// text, and switches bound to a published preference both ways.

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "Published.h"

namespace SettingsWidgets {

// A text as a control's label: "&" stands for itself, not for a mnemonic.
QString literal(const QString& text);
QLabel* text(const QString& text, int points, bool secondary, QWidget* parent);
// The same look for a label made elsewhere.
void styleText(QLabel* label, int points, bool secondary);
QPushButton* button(const QString& text, QWidget* parent, std::function<void()> action);
// A switch showing `value` and writing every user change into it.
QCheckBox* toggle(const QString& text, Published<bool>& value, QWidget* parent, std::vector<Subscription>& keep);
// A titled group whose content stack is padded by 6 points.
QGroupBox* group(const QString& title, QWidget* parent, int spacing, QVBoxLayout** stack);
// A row of exclusive segments, one for each value, bound to `value`. A
// value that is none of them selects no segment.
QWidget* segmented(const QString& label, const std::vector<double>& values, const QStringList& texts,
                   Published<double>& value, QWidget* parent, std::vector<Subscription>& keep);
// A disclosure group at 12 points, collapsed at first; its content stack
// (6 points of padding above) in `content`.
QWidget* disclosure(const QString& title, QWidget* parent, int spacing, QVBoxLayout** content);
// Makes the wheel scroll `area` wherever the pointer is: a picker, slider
// or number field inside it takes the wheel only while it has the keyboard
// focus (clicked or tabbed to), so a person scrolling the page never
// changes a setting on the way.
void wheelScrollsUnlessFocused(QAbstractScrollArea* area);
// A symbol of the app's icon set as a small picture.
QPixmap symbol(const QString& name, const QColor& color, int size = 14);

}  // namespace SettingsWidgets
