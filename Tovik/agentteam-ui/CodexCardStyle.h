#pragma once
// The colours, fonts and button look of the agent team's cards and banner:
// white on the island's black, in the island's point sizes.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace CodexCardStyle {

QColor amber();      // "#EDC48D": waits for the user
QColor secondary();  // secondary text
QColor failed();     // "#F19D9D"

// The system font at a size in the island's points (logical pixels).
QFont font(double points, QFont::Weight weight = QFont::Normal);
// The fixed-width system font at that size.
QFont monospaced(double points);

// White text on a transparent background, dark buttons; set once on a
// card's root widget.
void applyDarkScheme(QWidget& root);

// Object names that pick a button's look from the scheme.
inline constexpr const char* amberButton = "amberButton";
inline constexpr const char* plainButton = "plainButton";

}  // namespace CodexCardStyle
