#pragma once

// The picture formats the program knows, in one table. Every way of choosing
// a reader goes through it: by a file's extension (the picture loader, with
// bitmap data read as a bitmap under any name) and by content (standard
// input), where the formats are tried in the table's order, each with a
// cheap test of the data's first bytes.
//
// Adding a format: its codec in a folder of its own, a line for its files
// in pictures/CMakeLists.txt, and an entry in the table (picture_formats.cpp).

#include "pictures/graphic.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

struct TPictureFormat {
  // Lower case, without the dot. The first names the format (what telling
  // by content gives).
  std::vector<std::string> Extensions;
  // What messages call data of this format ("BMP", "icon", ...); formats
  // read alike may share one.
  std::string Kind;
  // What file dialogs call files of this format.
  std::string Description;
  // Whether data starting with Head[0..Size) is of this format; Size may be
  // anything from 0 to kPictureHeadBytes.
  bool (*HasSignature)(const uint8_t* Head, size_t Size);
  // An empty graphic that reads the format (LoadFromStream).
  TGraphicFactory NewReader;
  // An empty graphic that writes the format: assigned a bitmap, it saves it
  // (SaveToStream); null for the formats the program does not write.
  TGraphicFactory NewWriter;
  // Data of this format is read as such under any extension the loader
  // knows: the program writes bitmap data whatever the file's name.
  bool ClaimsAnyName = false;
};

// How many first bytes the signature tests look at, at most: up to the
// " EMF" word at offset 40 of an enhanced metafile's header.
inline constexpr size_t kPictureHeadBytes = 44;

// The table, in the order in which content is tested.
std::span<const TPictureFormat> PictureFormats();

// The kinds of the table in its order, each once: "BMP, JPEG, ... or
// metafile".
std::string PictureKinds();

// The format of files with Extension (without the dot, any case); null when
// none has it.
const TPictureFormat* FindPictureFormat(const std::string& Extension);

// The first format whose signature test Head[0..Size) passes; null when none
// does.
const TPictureFormat* PictureFormatOfContent(const uint8_t* Head, size_t Size);

// The format the loader reads a file by: the one its Extension names, unless
// the file's first bytes are of a format that claims any name. Null when the
// extension names none, whatever the content.
const TPictureFormat* ChoosePictureFormat(const std::string& Extension, const uint8_t* Head,
                                          size_t Size);
