#pragma once
// How the app composes the agent team's attention controller.

#include <memory>

#include "CodexAttentionController.h"

class AppState;
class CodexCoordinator;
class NotificationCenter;

namespace CodexAttentionServices {

// The island as the controller steers it: the store's notice, mode, page and
// screen, the expand and collapse notifications on `center`.
CodexAttentionController::Island island(AppState& state, NotificationCenter& center);

// The app's controller for `coordinator`.
std::unique_ptr<CodexAttentionController> make(CodexCoordinator& coordinator);

}  // namespace CodexAttentionServices
