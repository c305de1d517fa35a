#pragma once
// The invitation as a QR code: one pixel per module, black on white, with
// the standard quiet zone left to the drawing.

#include <optional>
#include <string>

#include <QImage>

namespace CompanionQRCode {

inline constexpr int side = 132;   // points the code is stretched to
inline constexpr int margin = 8;   // white around it
inline constexpr int radius = 10;  // corners of the white square

// Error correction level M; none when the text cannot be encoded.
std::optional<QImage> image(const std::string& text);
// The code stretched without smoothing onto its rounded white square.
QImage tile(const QImage& code, qreal devicePixelRatio = 1.0);

}  // namespace CompanionQRCode
