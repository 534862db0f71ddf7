#pragma once

#include "raster/bitmap/bitmap32.h"

#include <functional>
#include <string>

// Fills a temporary file beside the target through Write, which gets the
// temporary's name, and renames it over the target only once Write has
// returned and the data is on the disk: a failure never leaves a
// half-written target behind, nor the temporary.
//
// The target is FileName, or, when FileName is a symbolic link, the file the
// link leads to: the link stays a link. An existing target keeps what it had
// besides its content: its mode, its owner and group as far as the process may
// set them, and its extended attributes (ACLs among them). A new one gets the
// mode any new file gets there. A target that exists but is no regular file (a
// folder, a FIFO, a device) is refused before anything is written. Every
// failure raises an Exception that says what failed and the system's reason.
void WriteFileSafely(const std::string& FileName,
                     const std::function<void(const std::string& Temporary)>& Write);

// The window's save (32-bit BMP), written as above.
void WritePictureFileSafely(TBitmap32& Bitmap, const std::string& FileName);

// A write past the file size limit (ulimit -f) then fails with "File too
// large" and is reported as any failed write, where the system would else end
// the process by SIGXFSZ and leave the temporary behind. Call it once at
// start-up, before other threads start.
void IgnoreFileSizeSignal();

// For a process about to end on a signal: removes the temporary files of the
// writes under way and holds every write at its next step for good, so that
// no temporary is made or renamed afterwards. Call it only right before
// _exit.
void AbandonSafeWrites();
