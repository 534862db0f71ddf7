#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TPicture;
class TStream;

// The extension under which the picture loader reads data that starts with
// Data[0..Size): the first extension of the first picture format whose
// signature it has ("bmp", "jpg", "png", "gif", "webp", "tif", "ico",
// "cur", "emf" or "wmf"); empty when the start is of no format the program
// reads.
std::string PictureExtensionOf(const uint8_t* Data, size_t Size);

// Loads a picture whose format is told by its content rather than by a file
// name, from Stream's position to its end; Stream must be able to seek.
// Empty data leaves the picture holding nothing. Raises EInvalidGraphic for
// data of no known format, or the reader's error; the picture keeps its
// graphic then.
void LoadPictureFromStream(TPicture& Picture, TStream& Stream);
