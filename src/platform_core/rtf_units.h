#pragma once

namespace platform {

// Lengths are twips in a rich text file and pixels of a 96 dpi layout in a document.
inline constexpr double kTwipsPerPixel = 15.0;

}  // namespace platform
