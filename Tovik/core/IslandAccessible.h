#pragma once
// What assistive technology (and any Qt accessibility client) sees of the
// island: the view that draws it, with the header's tabs and buttons as its
// children, each named by its tool tip, placed where it is drawn and pressed
// by its press action. The controls are painted, not widgets, so they are
// described here. Hidden controls (closed island, a page without header)
// report themselves invisible.

class QAccessibleInterface;
class QObject;
class QString;

namespace IslandAccessible {

// Makes Qt describe every island view this way; once per process.
void install();

QAccessibleInterface* factory(const QString& className, QObject* object);

}  // namespace IslandAccessible
