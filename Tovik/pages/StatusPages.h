#pragma once
// The two short text pages: nothing running (`empty`), and the dizzy
// mascot's notice (`confused`).

#include <memory>

#include "TextCardPage.h"

std::unique_ptr<TextCardPage> EmptyStateView();
std::unique_ptr<TextCardPage> ConfusedView();
