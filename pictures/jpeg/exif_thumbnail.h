#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The JPEG thumbnail that cameras store in a JPEG file's Exif block (APP1,
// the second image file directory's JPEGInterchangeFormat and its length),
// or an empty span when the file has none or its block does not hold one
// whole. Only the headers before the first scan are looked at, and every
// offset is checked against the block, so any bytes are safe to pass.
std::span<const uint8_t> FindExifThumbnail(const uint8_t* Data, size_t Size);
