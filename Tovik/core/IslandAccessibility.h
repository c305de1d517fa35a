#pragma once
// Publishes the controls of the island's current page through Qt
// accessibility: the island view's accessible object has one child per
// control, with its role, its visible text as name, its value, its place on
// the screen and a press action. Assistive technology and tests find and
// press controls by name this way.

class IslandRootView;

namespace IslandAccessibility {
// Installs the factory once per process; later calls do nothing.
void install();
}  // namespace IslandAccessibility
