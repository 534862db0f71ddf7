#pragma once

// The system clipboard as a picture object, over the clipboard of the running
// Qt GUI application. Pictures go both ways through the assignment protocol:
// a platform bitmap assigned to the clipboard puts an image of its pixels
// there (with their alpha bytes when it has 32 bits per pixel), and the
// clipboard assigned to a picture or a platform bitmap gives it a bitmap of
// the clipboard's image. TBitmap32 takes part in both through its picture
// link (convert.cpp): a bitmap assigned from the clipboard gets the image
// drawn in and made opaque; a bitmap assigned to it goes there as a 32-bit
// platform bitmap of its pixels.

#include "base/exceptions.h"
#include "base/persistent.h"

// Raised when the clipboard has no picture to give, or cannot be reached.
class EClipboardError : public Exception {
public:
  using Exception::Exception;
};

class TClipboard : public TPersistent {
public:
  const char* ClassName() const override { return "TClipboard"; }

  // Whether the clipboard holds an image now.
  bool HasPicture() const;
  // Leaves the clipboard empty.
  void Clear();

  // A platform bitmap, or a picture holding one, replaces the clipboard's
  // content with an image of its pixels; an empty one empties the clipboard.
  // Other sources are asked to assign themselves (a TBitmap32 does).
  void Assign(TPersistent* Source) override;

protected:
  // A picture (as its bitmap) or a platform bitmap becomes a bitmap of the
  // clipboard's image: 32 bits per pixel with the image's alpha when it has
  // an alpha channel, else 24 bits. Raises EClipboardError "The clipboard is
  // empty" or "The clipboard holds no picture" and leaves Dest alone when
  // there is no image.
  void AssignTo(TPersistent* Dest) override;
};

// The application's clipboard. Using it without a running Qt GUI application
// raises EClipboardError.
TClipboard* Clipboard();
