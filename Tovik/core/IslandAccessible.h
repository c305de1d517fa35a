#pragma once
// What assistive technology (and any Qt accessibility client) sees of the
// island: the view that draws it, with the header's tabs and buttons as its
// children, each named by its tool tip, then the controls of the current
// page (IslandPage::controls: role, visible text, value), each placed where
// it is drawn and pressed by its press action. The controls are painted,
// not widgets, so they are described here. Hidden header controls (closed
// island, a page without header) report themselves invisible.

class QAccessibleInterface;
class QObject;
class QString;

namespace IslandAccessible {

// Makes Qt describe every island view this way; once per process.
void install();

QAccessibleInterface* factory(const QString& className, QObject* object);

}  // namespace IslandAccessible
