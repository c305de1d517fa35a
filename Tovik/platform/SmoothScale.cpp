#include "SmoothScale.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DevicePixels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TOVIK_SSSE3 __attribute__((target("ssse3")))
#define TOVIK_AVX2 __attribute__((target("avx2")))
#endif

namespace {

// Sub-pixel positions in 64ths: the weights of a pair of pixels then fit the
// signed bytes the processor multiplies pairs of bytes by in one step.
constexpr int weightBits = 6;
constexpr int unit = 1 << weightBits;

// Where one destination pixel samples its source, along one axis: between
// source pixels `index` and `index + 1`, the second weighing `weight` / unit.
struct Tap {
  int index;
  int weight;
};

// Taps for `count` destination pixels over a source `size` pixels long.
// Indices run from -1 to size - 1, so that with one transparent pixel kept
// on either side of the source every tap reads within bounds.
std::vector<Tap> tapsFor(int count, int size, double scale, double offset) {
  std::vector<Tap> taps(count);
  for (int i = 0; i < count; ++i) {
    const double at = std::clamp((i + 0.5 - offset) / scale - 0.5, -2.0, double(size));
    const double whole = std::floor(at);
    int index = int(whole);
    int weight = int(std::lround((at - whole) * unit));
    if (weight == unit) {
      ++index;
      weight = 0;
    }
    if (index < -1) index = -1, weight = 0;                 // both taps before the source
    if (index > size - 1) index = size - 1, weight = unit;  // both after it
    taps[i] = {index, weight};
  }
  return taps;
}

uint32_t mixPixels(uint32_t a, uint32_t b, int weight) {
  uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
    mixed |= ((ca * (unit - weight) + cb * weight + unit / 2) >> weightBits) << shift;
  }
  return mixed;
}

void mixRowsPlain(const uint32_t* a, const uint32_t* b, int weight, uint32_t* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = mixPixels(a[i], b[i], weight);
}

// Destination pixels `from` on.
void mixAlongPlain(const uint32_t* row, const std::vector<Tap>& taps, uint32_t* out, size_t from = 0) {
  for (size_t x = from; x < taps.size(); ++x) out[x] = mixPixels(row[taps[x].index], row[taps[x].index + 1], taps[x].weight);
}

#if defined(__x86_64__)
// Bytes of a and b interleaved, times (unit - w, w) pairwise, summed: one
// instruction mixes two pixels' four channels.
TOVIK_SSSE3 __m128i mixInterleaved(__m128i interleaved, __m128i weights) {
  const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(interleaved, weights), _mm_set1_epi16(unit / 2));
  return _mm_srli_epi16(sum, weightBits);
}

TOVIK_SSSE3 void mixRowsSsse3(const uint32_t* a, const uint32_t* b, int weight, uint32_t* out, int count) {
  const __m128i weights = _mm_set1_epi16(short((weight << 8) | (unit - weight)));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = mixInterleaved(_mm_unpacklo_epi8(pa, pb), weights);
    const __m128i hi = mixInterleaved(_mm_unpackhi_epi8(pa, pb), weights);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  mixRowsPlain(a + i, b + i, weight, out + i, count - i);
}

// The weights of two destination pixels' taps, as the bytes that multiply
// their interleaved pairs of source pixels.
struct alignas(16) PairWeights {
  int8_t bytes[16];
};

std::vector<PairWeights> pairWeights(const std::vector<Tap>& taps) {
  std::vector<PairWeights> weights(taps.size() / 2);
  for (size_t i = 0; i < taps.size() / 2 * 2; ++i)
    for (int channel = 0; channel < 4; ++channel) {
      int8_t* pair = weights[i / 2].bytes + (i % 2) * 8 + channel * 2;
      pair[0] = int8_t(unit - taps[i].weight);
      pair[1] = int8_t(taps[i].weight);
    }
  return weights;
}

// Two taps' pairs of source pixels, loaded at once each, their bytes
// interleaved (first of pair, second of pair) by one shuffle.
TOVIK_SSSE3 __m128i interleavedPairs(const uint32_t* row, const Tap* t) {
  const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + t[0].index));
  const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + t[1].index));
  return _mm_shuffle_epi8(_mm_unpacklo_epi64(first, second), interleave);
}

// Four destination pixels from their taps `t` and the weights of their two
// pairs, `pairs`.
TOVIK_SSSE3 __m128i mixFour(const uint32_t* row, const Tap* t, const PairWeights* pairs) {
  __m128i lo, hi;
  if (t[3].index == t[0].index + 3) {
    // Four pairs in a row (as nearly always, scaled by about one): their
    // pixels and their right-hand neighbours are two loads.
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t[0].index));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t[0].index + 1));
    lo = _mm_unpacklo_epi8(left, right);
    hi = _mm_unpackhi_epi8(left, right);
  } else {
    lo = interleavedPairs(row, t);
    hi = interleavedPairs(row, t + 2);
  }
  lo = mixInterleaved(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(pairs[0].bytes)));
  hi = mixInterleaved(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(pairs[1].bytes)));
  return _mm_packus_epi16(lo, hi);
}

// Destination pixels `from` (even) on.
TOVIK_SSSE3 void mixAlongSsse3(const uint32_t* row, const std::vector<Tap>& taps,
                               const std::vector<PairWeights>& weights, uint32_t* out, size_t from = 0) {
  size_t x = from;
  for (; x + 4 <= taps.size(); x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mixFour(row, &taps[x], &weights[x / 2]));
  mixAlongPlain(row, taps, out, x);
}

// The same two mixes eight pixels at a time, where the processor can.
TOVIK_AVX2 __m256i mixInterleaved(__m256i interleaved, __m256i weights) {
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(interleaved, weights), _mm256_set1_epi16(unit / 2));
  return _mm256_srli_epi16(sum, weightBits);
}

TOVIK_AVX2 void mixRowsAvx2(const uint32_t* a, const uint32_t* b, int weight, uint32_t* out, int count) {
  const __m256i weights = _mm256_set1_epi16(short((weight << 8) | (unit - weight)));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    // Each half of the register mixes its own four pixels, in order.
    const __m256i lo = mixInterleaved(_mm256_unpacklo_epi8(pa, pb), weights);
    const __m256i hi = mixInterleaved(_mm256_unpackhi_epi8(pa, pb), weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  mixRowsSsse3(a + i, b + i, weight, out + i, count - i);
}

TOVIK_AVX2 void mixAlongAvx2(const uint32_t* row, const std::vector<Tap>& taps, const std::vector<PairWeights>& weights,
                             uint32_t* out) {
  auto weight = [&](size_t pair) { return _mm_load_si128(reinterpret_cast<const __m128i*>(weights[pair].bytes)); };
  size_t x = 0;
  for (; x + 8 <= taps.size(); x += 8) {
    const Tap* t = &taps[x];
    if (t[7].index != t[0].index + 7) {
      // Not eight pairs in a row: four at a time.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mixFour(row, t, &weights[x / 2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), mixFour(row, t + 4, &weights[x / 2 + 2]));
      continue;
    }
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + t[0].index));
    const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + t[0].index + 1));
    // The low half of the register holds destination pixels 0 to 3, the
    // high half 4 to 7; each half's unpacks give its first and second pair.
    const size_t pair = x / 2;
    const __m256i lo = mixInterleaved(_mm256_unpacklo_epi8(left, right), _mm256_set_m128i(weight(pair + 2), weight(pair)));
    const __m256i hi =
        mixInterleaved(_mm256_unpackhi_epi8(left, right), _mm256_set_m128i(weight(pair + 3), weight(pair + 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
  mixAlongSsse3(row, taps, weights, out, x);
}

const bool hasSsse3 = __builtin_cpu_supports("ssse3");
const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// out[i] = a[i] and b[i] mixed, b weighing `weight` / unit, per channel.
void mixRows(const uint32_t* a, const uint32_t* b, int weight, uint32_t* out, int count) {
#if defined(__x86_64__)
  if (hasAvx2) return mixRowsAvx2(a, b, weight, out, count);
  if (hasSsse3) return mixRowsSsse3(a, b, weight, out, count);
#endif
  mixRowsPlain(a, b, weight, out, count);
}

// One destination row from a mixed source row that has a transparent pixel
// before its first (`row[-1]`) and after its last.
class RowMixer {
 public:
  explicit RowMixer(std::vector<Tap> taps) : taps_(std::move(taps)) {
#if defined(__x86_64__)
    if (hasSsse3) weights_ = pairWeights(taps_);
#endif
  }
  const std::vector<Tap>& taps() const { return taps_; }
  void mix(const uint32_t* row, uint32_t* out) const {
#if defined(__x86_64__)
    if (hasAvx2) return mixAlongAvx2(row, taps_, weights_, out);
    if (hasSsse3) return mixAlongSsse3(row, taps_, weights_, out);
#endif
    mixAlongPlain(row, taps_, out);
  }

 private:
  std::vector<Tap> taps_;
#if defined(__x86_64__)
  std::vector<PairWeights> weights_;
#endif
};

// The source pixel under each of `count` destination pixels' centres along
// one axis, -1 beyond the source.
std::vector<int> nearestFor(int count, int size, double scale, double offset) {
  std::vector<int> nearest(size_t(count), -1);
  for (int i = 0; i < count; ++i) {
    const double at = std::floor((i + 0.5 - offset) / scale);
    if (at >= 0 && at < size) nearest[size_t(i)] = int(at);
  }
  return nearest;
}

// A destination row as copies of runs of source pixels: at a scale near one
// (a page coming or going) each run is dozens of pixels long.
struct Run {
  int dest, source, length;  // source -1: transparent
};

std::vector<Run> runsFor(const std::vector<int>& nearest) {
  std::vector<Run> runs;
  for (int x = 0; x < int(nearest.size()); ++x) {
    const int s = nearest[size_t(x)];
    if (!runs.empty()) {
      Run& last = runs.back();
      const bool bothOutside = last.source < 0 && s < 0;
      if (bothOutside || (last.source >= 0 && s == last.source + last.length)) {
        ++last.length;
        continue;
      }
    }
    runs.push_back({x, s, 1});
  }
  return runs;
}

void resampleNearest(const QImage& source, QImage& dest, QPointF scale, QPointF offset) {
  const std::vector<Run> across = runsFor(nearestFor(dest.width(), source.width(), scale.x(), offset.x()));
  const std::vector<int> down = nearestFor(dest.height(), source.height(), scale.y(), offset.y());
  for (int y = 0; y < dest.height(); ++y) {
    auto* out = reinterpret_cast<uint32_t*>(dest.scanLine(y));
    if (down[size_t(y)] < 0) {
      std::memset(out, 0, size_t(dest.width()) * 4);
      continue;
    }
    const auto* row = reinterpret_cast<const uint32_t*>(source.constScanLine(down[size_t(y)]));
    for (const Run& r : across) {
      if (r.source < 0) std::memset(out + r.dest, 0, size_t(r.length) * 4);
      else std::memcpy(out + r.dest, row + r.source, size_t(r.length) * 4);
    }
  }
}

}  // namespace

void SmoothScale::resample(const QImage& source, QImage& dest, QPointF scale, QPointF offset, Filter filter) {
  if (dest.isNull()) return;
  const int width = source.width(), height = source.height();
  if (width == 0 || height == 0 || scale.x() <= 0 || scale.y() <= 0) {
    dest.fill(Qt::transparent);
    return;
  }
  if (filter == Filter::nearest) return resampleNearest(source, dest, scale, offset);
  const RowMixer across(tapsFor(dest.width(), width, scale.x(), offset.x()));
  const std::vector<Tap> down = tapsFor(dest.height(), height, scale.y(), offset.y());
  // The mixed source row, with a transparent pixel on either side.
  std::vector<uint32_t> mixed(size_t(width) + 2, 0);
  uint32_t* inner = mixed.data() + 1;
  std::vector<uint32_t> clear;  // a transparent row beyond the source's edge
  // Only the source columns some destination pixel reads are mixed.
  const int first = std::max(across.taps().front().index, 0);
  const int last = std::min(across.taps().back().index + 1, width - 1);
  auto sourceRow = [&](int y) { return reinterpret_cast<const uint32_t*>(source.constScanLine(y)); };
  for (int y = 0; y < dest.height(); ++y) {
    auto* out = reinterpret_cast<uint32_t*>(dest.scanLine(y));
    const Tap t = down[y];
    const bool upperIn = t.index >= 0 && t.weight < unit;
    const bool lowerIn = t.index + 1 < height && t.weight > 0;
    if (!upperIn && !lowerIn) {
      std::memset(out, 0, size_t(dest.width()) * 4);
      continue;
    }
    if (first <= last) {
      // Half the pair may lie beyond the source: mixed with transparency.
      const int n = last - first + 1;
      clear.resize(size_t(n), 0);
      const uint32_t* upper = upperIn ? sourceRow(t.index) + first : clear.data();
      const uint32_t* lower = lowerIn ? sourceRow(t.index + 1) + first : clear.data();
      if (t.weight == 0) std::memcpy(inner + first, upper, size_t(n) * 4);
      else mixRows(upper, lower, t.weight, inner + first, n);
    }
    across.mix(inner, out);
  }
}

void SmoothScale::drawImage(QPainter& painter, const QRectF& target, const QImage& image, Filter filter) {
  if (target.isEmpty() || image.isNull() || !painter.device()) return;
  const QTransform toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0 ||
      image.format() != QImage::Format_ARGB32_Premultiplied) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
    return;
  }
  drawOnDevice(painter, toDevice.mapRect(target), image, filter);
}

void SmoothScale::drawOnDevice(QPainter& painter, const QRectF& deviceTarget, const QImage& image, Filter filter) {
  if (deviceTarget.isEmpty() || image.isNull()) return;
  const QRect pixels = visibleDevicePixels(painter, deviceTarget);
  if (pixels.isEmpty()) return;
  thread_local QImage scratch;
  QImage part = keptPixels(scratch, pixels.size());
  resample(image, part, {deviceTarget.width() / image.width(), deviceTarget.height() / image.height()},
           deviceTarget.topLeft() - QPointF(pixels.topLeft()), filter);
  drawOnDevicePixels(painter, part, pixels.topLeft());
}
