// One moment of a drop's timeline turned into what the canvas draws. D is the
// upload duration, P = 3.25 + D the end of the saving bar, G0 = P + 0.25 and
// G1 = P + 0.7 the start and end of the mascot's way home.
//
//   1.55 … drop   choosing: the mascot opens up and follows the pointer
//   1.95 … 2.03   impact squash
//   2.03 … 2.33   the file is sucked into the mouth
//   2.33 … 2.6    gulp; the mouth closes by 2.42
//   2.6 … 2.88    chewing
//   2.88 … 3.25   shrinks into a ball at the bar's start; the zone fades
//   3.25 … P      saving: the ball rides the bar
//   P … G0        done: hop, flash, check mark
//   G0 … G1       grows back home; the file card fades in from P + 0.4

#include <algorithm>
#include <cmath>
#include <numbers>

#include "UploadCurves.h"
#include "UploadSequenceEngine.h"

namespace {

using Easing::clamp01;
using std::numbers::pi;

constexpr double impactEnd = 2.03, gulpStart = 2.33, chewStart = 2.6, shrinkStart = 2.88;
constexpr double contentEyeEnd = 2.98;
constexpr double barStartX = 36, barWidth = 448, barY = 110, barEndX = 484;
constexpr double homeX = 54, homeY = 96;

struct Moment {
  double tau, D, P, G0, G1;
  bool dropped;
  bool zone;  // the drop zone still shows

  double progressAt(double u) const { return UploadSequenceEngine::progressAt(u, D); }
};

void place(USFrame& f, const Moment& m, const USSimState& sim) {
  const double tau = m.tau;
  f.x = sim.bx.v;
  f.y = sim.by.v;
  f.d = 62;
  if (tau >= shrinkStart && tau < UploadSequenceEngine::progressLead) {
    const double e = UploadEase::inOutCubic((tau - shrinkStart) / 0.35);
    f.x += (barStartX - f.x) * e;
    f.y += (barY - f.y) * e;
    f.d = 62 - 48 * e;
  }
  if (tau >= UploadSequenceEngine::progressLead) {
    f.x = barStartX + barWidth * f.progress;
    f.y = barY;
    f.d = 14;
  }
  if (tau >= m.P) {
    f.x = barEndX;
    const double w = (tau - m.P) / 0.2;
    f.y = w < 1 ? barY - 8 * std::sin(pi * w) : barY;
  }
  if (tau >= m.G0) {
    const double g = (tau - m.G0) / (m.G1 - m.G0);
    const double e = UploadEase::inOutCubic(g);
    f.x = barEndX - (barEndX - homeX) * e;
    f.y = barY - (barY - homeY) * e;
    f.d = 14 + 32 * UploadEase::outBack(g);
  }
}

void squash(USFrame& f, const Moment& m) {
  const double tau = m.tau;
  f.sx = f.sy = 1;
  if (tau >= UploadSequenceEngine::dropStart && tau < impactEnd) {
    const double o = UploadEase::outCubic((tau - UploadSequenceEngine::dropStart) / 0.08);
    f.sx = 1 + 0.06 * o;
    f.sy = 1 - 0.08 * o;
  }
  if (tau >= impactEnd && tau < gulpStart) {
    const double e = UploadEase::inOutCubic((tau - impactEnd) / 0.3);
    f.sx = 1.06 - 0.09 * e;
    f.sy = 0.92 + 0.14 * e;
  }
  if (tau >= gulpStart && tau < chewStart) {
    f.sx = usSqueezeX(tau);
    f.sy = usSqueezeY(tau);
  }
  if (m.zone && tau >= chewStart) {
    // fmod keeps the dividend's sign, as the chewing's phase wants.
    const double s = std::sin(pi * std::fmod(tau - chewStart, 0.14) / 0.14);
    f.sx = 1 + 0.03 * s;
    f.sy = 1 - 0.05 * s;
  }
  if (tau >= shrinkStart && tau < 3.23) {
    const double s = std::sin(pi * clamp01((tau - shrinkStart) / 0.35));
    f.sx = 1 - 0.06 * s;
    f.sy = 1 + 0.12 * s;
  }
  if (tau >= UploadSequenceEngine::progressLead && tau < m.P) {
    // The ball stretches with its speed along the bar.
    const double c = clamp01((m.progressAt(tau + 0.01) - m.progressAt(tau)) / 0.01 * 0.18);
    f.sx = 1 + 0.25 * c;
    f.sy = 1 - 0.15 * c;
  }
  if (tau >= m.G0 && tau < m.G1) f.sy = 1 + 0.06 * std::sin(pi * (tau - m.G0) / (m.G1 - m.G0));
}

void look(USFrame& f, const Moment& m) {
  if (m.tau < gulpStart) {
    f.lookX = std::clamp((f.cursorX - f.x) / 200, -1.0, 1.0);
    f.lookY = std::clamp((f.cursorY + 10 - f.y) / 150, -1.0, 1.0);
  } else {
    f.lookX = m.tau >= UploadSequenceEngine::progressLead ? 0.2 : 0;
    f.lookY = 0;
  }
}

void zoneAndBar(USFrame& f, const Moment& m, const USSimState& sim) {
  const double tau = m.tau;
  f.fileVisible = tau < gulpStart;
  f.suck = clamp01((tau - impactEnd) / 0.3);
  f.zoneOver = m.zone && sim.entered >= 0;
  f.zoneAlpha = 1 - clamp01((tau - shrinkStart) / 0.2);
  // Dimmed while the mascot stands over the drop text.
  f.textAlpha = f.zoneAlpha * (!m.dropped && f.x > 66 && f.x < 406 ? 0.25 : 1);
  const double barLeaves = 1 - clamp01((tau - m.G0) / 0.2);
  f.barReveal = UploadEase::outCubic((tau - 3) / 0.25) * barLeaves;
  f.barAlpha = clamp01((tau - 3.05) / 0.2) * barLeaves;
  if (tau >= m.P) {
    f.flash = std::sin(pi * clamp01((tau - m.P) / 0.3));
    f.check = UploadEase::outBack((tau - m.P) / 0.25);
  }
  const double w0 = f.zoneOver ? 0.22 : 0;
  double w1 = 0;
  if (tau >= UploadSequenceEngine::progressLead) {
    const double bump = tau >= m.P ? 0.2 * std::sin(pi * clamp01((tau - m.P) / 0.4)) : 0;
    w1 = (0.5 * f.progress + bump) * (1 - clamp01((tau - m.G1) / 0.6));
  }
  f.greenWash = std::max(w0, w1);
  f.chooseAlpha = clamp01((tau - m.G0 - 0.15) / (m.G1 - m.G0 - 0.15));
}

USEyeShape eye(const Moment& m, bool locked) {
  if (m.tau < gulpStart) return locked ? USEyeShape::cup : USEyeShape::pill;
  if (m.tau < contentEyeEnd) return USEyeShape::content;
  if (m.tau < m.P) return USEyeShape::pill;
  if (m.tau < m.G1 + 0.3) return USEyeShape::content;
  return USEyeShape::pill;
}

// The open mouth in canvas space, from the mascot's drawn geometry.
USMouthRect mouthRect(const USFrame& f) {
  const double m = std::min(1.0, f.morph);
  const double r = f.d * 0.5 / 1.04;
  const double w = 2 * r * (1.04 - 0.04 * m) - 0.24 * r;
  const double oy = 0.1 * r - (0.97 - 0.03 * m) * r;
  return {f.x - 0.5 * w * f.sx, f.y + f.hop + oy * f.sy, w * f.sx, r * f.mouth * m * f.sy};
}

}  // namespace

double UploadSequenceEngine::progressAt(double t, double duration) {
  return t < progressLead ? 0 : usProgressCurve(clamp01((t - progressLead) / duration));
}

USFrame UploadSequenceEngine::computeFrame(double T) const {
  const bool dropped = dropWallTime.has_value();
  const double D = uploadDuration;
  const double P = progressLead + D;
  // While choosing the frame holds still just before the drop; the springs
  // keep running.
  const double tau = !dropped && T > choosingFrozenAt ? choosingFrozenAt : T;
  const Moment m{tau, D, P, P + 0.25, P + 0.7, dropped, tau < shrinkStart};

  USFrame f;
  f.t = T;
  f.cursorX = cursorX_;
  f.cursorY = cursorY_;
  const double entered = sim.entered >= 0 ? sim.entered : 1e9;
  f.morph = m.zone ? UploadEase::outBack((tau - entered) / 0.38)
                   : std::pow(1 - clamp01((tau - shrinkStart) / 0.35), 3);
  f.morph = std::clamp(f.morph, 0.0, 1.08);
  f.progress = m.progressAt(tau);
  place(f, m, sim);
  squash(f, m);
  f.tilt = sim.tilt;
  f.mouth = sim.mouth.v;
  f.hop = !dropped && sim.lockAt > 0 ? -5 * std::sin(pi * clamp01((tau - sim.lockAt) / 0.15)) : 0;
  look(f, m);
  zoneAndBar(f, m, sim);
  f.eye = eye(m, sim.locked);
  f.mouthRect = mouthRect(f);
  f.uploadDuration = D;
  f.progEnd = P;
  f.growStart = m.G0;
  f.growEnd = m.G1;
  return f;
}
