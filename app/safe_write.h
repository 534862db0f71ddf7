#pragma once

#include "raster/bitmap/bitmap32.h"

#include <functional>
#include <string>

// Fills a temporary file in FileName's folder through Write, which gets the
// temporary's name, and renames it over FileName only once Write has
// returned and the data is on the disk: a failure never leaves a
// half-written FileName behind, nor the temporary. The file gets the usual permissions of a new file.
void WriteFileSafely(const std::string& FileName,
                     const std::function<void(const std::string& Temporary)>& Write);

// The window's save (32-bit BMP), written as above.
void WritePictureFileSafely(TBitmap32& Bitmap, const std::string& FileName);

// For a process about to end on a signal: removes the temporary files of the
// writes under way and holds every write at its next step for good, so that
// no temporary is made or renamed afterwards. Call it only right before
// _exit.
void AbandonSafeWrites();
