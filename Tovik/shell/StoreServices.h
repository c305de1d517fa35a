#pragma once
// The store's preference switches wired to the app's shared services: the
// sound effects, the clipboard history, the media keys, the machine monitor,
// the weather and the calendar. Given to the shared store at start-up.

#include "AppState.h"

AppStateServices standardStoreServices();
