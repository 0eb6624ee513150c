// Reads the program's icon file: a Windows .ico whose first image is a 32 x 32
// 16-colour bitmap with its transparency mask.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int iconSide = 32;

// Fills argb (iconSide x iconSide words, top row first, 0xAARRGGBB with alpha
// 0 where the mask makes a pixel transparent and 0xFF elsewhere). False, with
// argb untouched, when the data is not such an icon or is cut short.
bool decodeIcon(const uint8_t* data, size_t size, uint32_t* argb);
