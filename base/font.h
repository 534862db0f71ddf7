#pragma once

#include "base/colors.h"
#include "base/persistent.h"

#include <cstdint>
#include <mutex>
#include <string>

// Font styles, combined as a set of bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// A font as text is set in: a face name, a size in points at 96 pixels per
// inch, a colour and a style. It only describes the font; the picture
// layer's canvas sets text in it. A change of a value fires OnChange (setting
// the value a font has changes nothing). A font owned by another object can
// take that object's lock as its owner lock: each change and its OnChange
// then run inside the lock, so a thread that holds the owner's lock sees the
// font stand still until it leaves.
class TFont : public TPersistent {
public:
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const char* ClassName() const override { return "TFont"; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& Value) { Change(name_, Value); }
  int32_t Size() const { return size_; }
  void SetSize(int32_t Value) { Change(size_, Value); }
  TColor Color() const { return color_; }
  void SetColor(TColor Value) { Change(color_, Value); }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles Value) { Change(style_, Value); }

  // The height of a character in pixels, from Size.
  double PixelHeight() const { return size_ * 96.0 / 72.0; }

  // Takes the name, size, colour and style of another font, with one
  // OnChange when any of them differs; other sources are refused.
  void Assign(TPersistent* Source) override;

  std::recursive_mutex* OwnerLock() const { return ownerLock_; }
  void SetOwnerLock(std::recursive_mutex* Lock) { ownerLock_ = Lock; }

  TNotifyEvent OnChange;

private:
  std::unique_lock<std::recursive_mutex> LockOwner() const;

  template <class T>
  void Change(T& Field, const T& Value) {
    const auto lock = LockOwner();
    if (Field == Value) return;
    Field = Value;
    if (OnChange) OnChange(this);
  }

  std::string name_ = "MS Sans Serif";
  int32_t size_ = 8;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  std::recursive_mutex* ownerLock_ = nullptr;
};
