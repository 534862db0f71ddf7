#pragma once

// Sets up what the raster core asks of the picture layer: a TBitmap32's
// canvas (EnsureCanvas), its conversions from and to picture objects (Assign,
// AssignTo) and picture files (ReadPictureFile, WritePictureFile). Each
// program that uses any of them calls this once at start, before the first
// bitmap reaches for pictures (app/main.cpp, app/mix_main.cpp, the test,
// fuzz and benchmark mains); calling it again changes nothing. Until then
// those operations raise an Exception that says so. The picture formats
// need no setting up: their table (picture_formats.h) is plain data.
void InstallPictureLayer();
