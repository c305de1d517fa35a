#pragma once
// Where the outfits and the sleep mask sit on the mascot's head: lengths in
// the body's frame (origin at its centre, y down) for a body of radius R and
// half-axes rx and ry, following the head's turn (yaw), nod (pitch) and roll
// in radians.

#include <QPointF>
#include <optional>

namespace OutfitGeometry {

// The y of the top of the head; hats bob with the nod.
double hatLine(double R, double ry, double pitch);

// The eyes' elevation and the two points the glasses and the sleep mask are
// anchored to; both share one y.
struct EyeAnchors {
  double elevation;
  QPointF left, right;
};
EyeAnchors eyeAnchors(double yaw, double pitch, double roll, double rx, double ry);

// A lens of the sunglasses on side `side` (−1 left, +1 right): its height
// and width, or none when that side is turned away.
double lensHeight(double R, double elevation);
std::optional<double> lensWidth(double R, double yaw, double elevation, double side);

// The sleep mask at visibility m (0…1): drawn this much higher than at rest
// and at this opacity, sliding down while it fades in.
struct MaskPlacement {
  double lift;
  double opacity;
};
MaskPlacement sleepMask(double m, double R);

// The party hat's height factor: squashed on small mascots.
double partyHatHeight(double R);

// The shadows are blurred only on mascots larger than smallMascotR.
bool blursShadows(double R);
// The beanie's knit ribs only on mascots larger than tinyMascotR.
bool showsRibs(double R);
// The sleep mask's stitching, like the blur, only on larger mascots.
bool showsStitching(double R);

}  // namespace OutfitGeometry
