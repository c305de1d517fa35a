/*
 * Computes accessory positions with stateless formulas that treat the head as a turning ball; the
 * detail switches compare R with limits from BotDrawing.
 */
#include "OutfitGeometry.h"

#include <algorithm>
#include <cmath>

#include "BotDrawing.h"

namespace OutfitGeometry {

namespace {
constexpr double eyeSpread = 0.37;  // radians either side of the nose
constexpr double eyeDip = 0.12;     // radians below the equator
constexpr double turnedAway = 0.04;
}  // namespace

double hatLine(double R, double ry, double pitch) { return -ry - 0.2 * R * std::sin(pitch); }

// With all angles 0, phi is -0.12, so the eyes sit about 0.12 ry below the centre and 0.36 rx to
// either side.
EyeAnchors eyeAnchors(double yaw, double pitch, double roll, double rx, double ry) {
  const double phi = pitch + roll - eyeDip;
  const double y = -std::sin(phi) * ry;
  return {phi, {std::sin(yaw - eyeSpread) * std::cos(phi) * rx, y}, {std::sin(yaw + eyeSpread) * std::cos(phi) * rx, y}};
}

double lensHeight(double R, double elevation) { return 0.45 * R * std::max(std::cos(elevation), 0.4); }

std::optional<double> lensWidth(double R, double yaw, double elevation, double side) {
  const double a = yaw + eyeSpread * side;
  // At yaw 1.3 and elevation 0 the right lens has a = 1.67 and a negative cosine, so only the left
  // one remains.
  if (std::cos(elevation) * std::cos(a) <= turnedAway) return std::nullopt;
  return 0.6 * R * std::max(std::cos(a), 0.22);
}

// At m = 0.5 the lift is 0.3 R and the opacity 0.65; full opacity comes near m = 0.77, before the
// mask settles.
MaskPlacement sleepMask(double m, double R) { return {0.6 * (1 - m) * R, std::min(1.3 * m, 1.0)}; }

double partyHatHeight(double R) { return R < BotDrawing::smallMascotR ? 0.72 : 1; }

bool blursShadows(double R) { return R > BotDrawing::smallMascotR; }
bool showsRibs(double R) { return R > BotDrawing::tinyMascotR; }
bool showsStitching(double R) { return R > BotDrawing::smallMascotR; }

}  // namespace OutfitGeometry
