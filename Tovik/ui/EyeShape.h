#pragma once
// The mascot's eye shapes; also the eye of a task's small mascot.

#include <array>
#include <optional>
#include <string_view>

enum class EyeShape { pill, wide, dot, line, flat, happy, closed, spiral, heart, star, tired, wink, cup };

namespace EyeShapes {
inline constexpr std::array<EyeShape, 13> allCases{
    EyeShape::pill,   EyeShape::wide,   EyeShape::dot,   EyeShape::line,  EyeShape::flat,
    EyeShape::happy,  EyeShape::closed, EyeShape::spiral, EyeShape::heart, EyeShape::star,
    EyeShape::tired,  EyeShape::wink,   EyeShape::cup,
};
}  // namespace EyeShapes
