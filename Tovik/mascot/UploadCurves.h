#pragma once
// The shaped curves of the file-drop animation.

#include "Easing.h"

// The saving bar's fill over its share of time x (0 … 1): quick to 0.6 by
// 40 %, to 0.92 by 85 %, then a slow creep to 1.
double usProgressCurve(double x);
// Horizontal and vertical scale over the gulp's keyframes (2.33 … 2.6 s);
// 1 after them.
double usSqueezeX(double t);
double usSqueezeY(double t);

// The easings as the animation uses them: clamped to 0 … 1 first.
namespace UploadEase {
inline double outCubic(double u) { return Easing::easeOutCubic(Easing::clamp01(u)); }
inline double inOutCubic(double u) { return Easing::easeInOutCubic(Easing::clamp01(u)); }
inline double outBack(double u) { return Easing::easeOutBack(Easing::clamp01(u)); }
}  // namespace UploadEase
