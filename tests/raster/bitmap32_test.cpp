/*
 * Checks the 32-bit bitmap through its public behaviour: storage layout, size changes, adopting
 * and assigning pixels, filling, property setters, update brackets, the object lock and the owned
 * font. EventLog records OnHandleChanged, OnChange and OnResize as the letters H, C and R, so each
 * test can compare the exact order of events with a short string. The storage tests show that a
 * real size change replaces the pixels with zeroed storage, while the same size keeps them.
 * Notifications suppressed between StartUpdate and EndUpdate are dropped, not replayed.
 */
#include "base/exceptions.h"
#include "raster/bitmap/bitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace {

// Records the bitmap's events in the order they fire.
struct EventLog {
  std::string events;
  void Attach(TBitmap32& b) {
    // Each handler captures this, so the log must outlive the bitmap's events or be attached to a
    // bitmap that dies first.
    b.OnHandleChanged = [this](TObject*) { events += "H"; };
    b.OnChange = [this](TObject*) { events += "C"; };
    b.OnResize = [this](TObject*) { events += "R"; };
  }
};

void FillPattern(TBitmap32& b) {
  // The top bit plus the index makes every pixel non-zero and different from the others, so a lost
  // or moved pixel shows.
  for (int32_t i = 0; i < b.Width() * b.Height(); ++i) b.PixelData()[i] = 0x80000000u | i;
}

bool AllPixelsAre(const TBitmap32& b, TColor32 value) {
  for (int32_t i = 0; i < b.Width() * b.Height(); ++i)
    if (b.PixelData()[i] != value) return false;
  return true;
}

TEST(Bitmap32, NewBitmapIsEmptyWithDefaults) {
  TBitmap32 b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelData(), nullptr);
  EXPECT_EQ(b.DrawMode(), dmOpaque);
  EXPECT_EQ(b.CombineMode(), cmBlend);
  EXPECT_EQ(b.StretchFilter(), sfNearest);
  EXPECT_EQ(b.MasterAlpha(), 255u);
  EXPECT_EQ(b.OuterColor(), 0u);
  EXPECT_EQ(b.ClipArea(), RectOf(0, 0, 0, 0));
  EXPECT_EQ(b.UpdateNesting(), 0);
}

TEST(Bitmap32, StorageIsZeroedAlignedAndStrideIsWidth) {
  for (auto [w, h] : {std::pair{3, 5}, std::pair{1000, 700}}) {
    TBitmap32 b;
    ASSERT_TRUE(b.SetDimensions(w, h));
    // The storage is checked to start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.PixelData()) % 64, 0u);
    EXPECT_TRUE(AllPixelsAre(b, 0));
    // With stride equal to the width, pixel (2, 1) lies one row of w values plus 2 past the start.
    EXPECT_EQ(b.PixelAddress(2, 1), b.PixelData() + w + 2);
    EXPECT_EQ(b.ClipArea(), RectOf(0, 0, w, h));
    EXPECT_EQ(b.FullRect(), RectOf(0, 0, w, h));
  }
}

TEST(Bitmap32, SizeChangeFiresHandleChangeResizeOnceInOrder) {
  TBitmap32 b;
  b.SetDimensions(4, 4);
  EventLog log;
  log.Attach(b);
  EXPECT_TRUE(b.SetDimensions(0, 0));
  // Going from 4 x 4 to 0 x 0 fires the handle change, the change and the resize once each, in
  // that order.
  EXPECT_EQ(log.events, "HCR");

  log.events.clear();
  b.StartUpdate();
  b.SetDimensions(2, 2);
  b.EndUpdate();
  EXPECT_EQ(log.events, "HR") << "OnChange is dropped inside an update bracket";
}

TEST(Bitmap32, SameSizeChangesNothing) {
  TBitmap32 b;
  b.SetDimensions(3, 3);
  FillPattern(b);
  TColor32* storage = b.PixelData();
  EventLog log;
  log.Attach(b);
  // Returns false for the same size; the storage pointer and the pattern at index 4 both survive.
  EXPECT_FALSE(b.SetDimensions(3, 3));
  EXPECT_EQ(log.events, "");
  EXPECT_EQ(b.PixelData(), storage);
  EXPECT_EQ(b.PixelData()[4], 0x80000004u);
}

TEST(Bitmap32, NegativeSizeCountsAsZeroAndHalfEmptyHasNoStorage) {
  TBitmap32 b;
  // Width -5 is stored as 0 while the height stays 10; the call still reports a change.
  EXPECT_TRUE(b.SetDimensions(-5, 10));
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 10);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.PixelData(), nullptr);
  EXPECT_EQ(b.ClipArea(), RectOf(0, 0, 0, 10));
}

TEST(Bitmap32, RealResizeDiscardsThePicture) {
  TBitmap32 b;
  b.SetDimensions(256, 256);
  b.FillAll(0xFF123456);
  // Resizing to 300 x 200 and back gives new zeroed storage: the 256 x 256 picture is lost.
  b.SetDimensions(300, 200);
  b.SetDimensions(256, 256);
  EXPECT_TRUE(AllPixelsAre(b, 0));
}

TEST(Bitmap32, HugeSizeFailsCleanlyAndLeavesTheBitmapEmpty) {
  const int32_t max = std::numeric_limits<int32_t>::max();
  // max * max overflows any 32-bit product; 200000 x 200000 is 4 * 10^10 pixels, too many to
  // allocate.
  for (auto [w, h] : {std::pair{max, max}, std::pair{200000, 200000}}) {
    TBitmap32 b;
    b.SetDimensions(10, 10);
    EventLog log;
    log.Attach(b);
    try {
      b.SetDimensions(w, h);
      FAIL() << "no error for " << w << " x " << h;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Can't allocate the DIB handle");
    }
    // Only the handle change fires before the failure; neither OnChange nor OnResize follows.
    EXPECT_EQ(log.events, "H");
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.PixelData(), nullptr);
    // The clipping rectangle still names the old area; filling must not reach for it.
    b.FillArea(0, 0, 10, 10, 0xFFFFFFFF);
    b.FillAll(0xFFFFFFFF);
    EXPECT_EQ(log.events, "H");
    // After the failure the bitmap can still be sized again, and the new storage is zeroed.
    EXPECT_TRUE(b.SetDimensions(2, 2));
    EXPECT_TRUE(AllPixelsAre(b, 0));
  }
}

// Adopting a block behaves as a size change plus a copy: the same events,
// the block itself as the storage on a new size, a copy into the storage it
// keeps on the same size.
TEST(Bitmap32, AdoptedBlocksBecomeTheStorageOnlyWhenTheSizeChanges) {
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  TBlock<TColor32> block = AllocateBlock<TColor32>(6);
  for (TColor32 i = 0; i < 6; ++i) block[i] = 0xFF000000u | i;
  const TColor32* given = block.get();
  // On a new size, the block becomes the storage itself, with the same events as a size change.
  b.AdoptPixels(3, 2, std::move(block));
  EXPECT_EQ(log.events, "HCR");
  EXPECT_EQ(b.PixelData(), given);
  EXPECT_EQ(*b.PixelAddress(2, 1), 0xFF000005u);

  TBlock<TColor32> same = AllocateBlock<TColor32>(6);
  std::fill_n(same.get(), 6, 0x12345678u);
  log.events.clear();
  // The size is the same, so the values are copied into the existing storage, no event fires and
  // the second block is not kept.
  b.AdoptPixels(3, 2, std::move(same));
  EXPECT_EQ(log.events, "");
  EXPECT_EQ(b.PixelData(), given) << "the storage stays where it is";
  EXPECT_TRUE(AllPixelsAre(b, 0x12345678u));
}

TEST(Bitmap32, AssignCopiesPixelsAndFieldsButNotCombineMode) {
  TBitmap32 src;
  src.SetDimensions(3, 2);
  FillPattern(src);
  src.SetDrawMode(dmBlend);
  src.SetMasterAlpha(128);
  src.SetCombineMode(cmMerge);
  src.SetOuterColor(0xFF00FF00);
  src.SetStretchFilter(sfLanczos);

  TBitmap32 dst;
  EventLog log;
  log.Attach(dst);
  dst.Assign(&src);
  // The resize events come inside Assign's update bracket; the single OnChange comes at its end.
  EXPECT_EQ(log.events, "HRC") << "resize inside the bracket, one OnChange at the end";
  ASSERT_EQ(dst.Width(), 3);
  ASSERT_EQ(dst.Height(), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst.PixelData()[i], src.PixelData()[i]);
  EXPECT_EQ(dst.DrawMode(), dmBlend);
  EXPECT_EQ(dst.MasterAlpha(), 128u);
  EXPECT_EQ(dst.OuterColor(), 0xFF00FF00u);
  EXPECT_EQ(dst.StretchFilter(), sfLanczos);
  // cmMerge on the source is not copied; the target keeps the default cmBlend.
  EXPECT_EQ(dst.CombineMode(), cmBlend);
}

TEST(Bitmap32, AssignOfEmptyOrNullEmptiesAndKeepsFields) {
  TBitmap32 empty;
  empty.SetDrawMode(dmCustom);
  // An empty bitmap and nullptr are treated alike: the target is emptied while its own fields
  // stay.
  for (TBitmap32* source : {&empty, static_cast<TBitmap32*>(nullptr)}) {
    TBitmap32 dst;
    dst.SetDimensions(4, 4);
    dst.SetMasterAlpha(7);
    dst.Assign(source);
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_EQ(dst.Width(), 0);
    // The source's dmCustom is not taken; the target keeps its own dmOpaque, and its MasterAlpha 7
    // stays too.
    EXPECT_EQ(dst.DrawMode(), dmOpaque);
    EXPECT_EQ(dst.MasterAlpha(), 7u);
  }
}

TEST(Bitmap32, AssignToItselfChangesNothingAndNotifiesOnce) {
  TBitmap32 b;
  b.SetDimensions(2, 2);
  FillPattern(b);
  EventLog log;
  log.Attach(b);
  b.Assign(&b);
  // Assigning a bitmap to itself fires only the closing OnChange, and the pattern stays.
  EXPECT_EQ(log.events, "C");
  EXPECT_EQ(b.PixelData()[3], 0x80000003u);
}

TEST(Bitmap32, AssignFromUnknownKindRaisesAndStillNotifiesOnce) {
  class TStranger : public TPersistent {
    const char* ClassName() const override { return "TStranger"; }
  } stranger;
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  try {
    b.Assign(&stranger);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TStranger to a TBitmap32");
  }
  // The update bracket is closed even though Assign throws: one OnChange fires and the nesting is
  // back to 0.
  EXPECT_EQ(log.events, "C");
  EXPECT_EQ(b.UpdateNesting(), 0);
}

TEST(Bitmap32, FillAreaClipsAndExitsSilently) {
  struct Case {
    int32_t x1, y1, x2, y2;
    int filled;  // pixels expected to change
    bool notifies;
  } cases[] = {
      {-5, -5, 3, 3, 9, true},       // hanging off the top-left corner
      {3, 3, 3, 9, 0, false},        // zero width
      {5, 5, 2, 8, 0, false},        // inverted
      {10, 0, 20, 5, 0, false},      // right of the clip
      {-9, -9, 0, 4, 0, false},      // left of the clip
      {8, 8, 100, 100, 4, true},     // hanging off the bottom-right corner
      {0, 0, 10, 10, 100, true},     // everything
  };
  for (const auto& c : cases) {
    TBitmap32 b;
    b.SetDimensions(10, 10);
    EventLog log;
    log.Attach(b);
    b.FillArea(c.x1, c.y1, c.x2, c.y2, 0xFFABCDEF);
    int filled = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        // The test uses unclipped coordinates; this is enough because the loop only visits pixels
        // inside the bitmap.
        const bool inside = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
        const TColor32 p = *b.PixelAddress(x, y);
        EXPECT_EQ(p, inside ? 0xFFABCDEFu : 0u) << x << "," << y;
        filled += p != 0;
      }
    EXPECT_EQ(filled, c.filled) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
    EXPECT_EQ(log.events, c.notifies ? "C" : "");
  }
}

TEST(Bitmap32, FillAllAndSetAllAlpha) {
  TBitmap32 b;
  EventLog log;
  log.Attach(b);
  b.FillAll(0xFFFFFFFF);
  EXPECT_EQ(log.events, "") << "FillAll of an empty bitmap does nothing";

  b.SetDimensions(3, 3);
  log.events.clear();
  b.FillAll(0x11223344);
  // SetAllAlpha replaces only the top byte: 0x11223344 becomes 0x80223344.
  b.SetAllAlpha(0x80);
  EXPECT_TRUE(AllPixelsAre(b, 0x80223344));
  b.MakeOpaque();
  EXPECT_TRUE(AllPixelsAre(b, 0xFF223344));
  // FillAll, SetAllAlpha and MakeOpaque each fire one OnChange.
  EXPECT_EQ(log.events, "CCC");
}

TEST(Bitmap32, PropertySettersNotifyAsDeclared) {
  TBitmap32 b;
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  struct Step {
    std::function<void()> set;
    int notifications;
  } steps[] = {
      {[&] { b.SetCombineMode(cmBlend); }, 1},  // also when unchanged
      {[&] { b.SetCombineMode(cmMerge); }, 1},
      {[&] { b.SetDrawMode(dmOpaque); }, 0},
      {[&] { b.SetDrawMode(dmBlend); }, 1},
      {[&] { b.SetMasterAlpha(255); }, 0},
      {[&] { b.SetMasterAlpha(300); }, 1},
      {[&] { b.SetStretchFilter(sfNearest); }, 0},
      {[&] { b.SetStretchFilter(sfMitchell); }, 1},
      {[&] { b.SetOuterColor(0xFF0000FF); }, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    changes = 0;
    steps[i].set();
    EXPECT_EQ(changes, steps[i].notifications) << "step " << i;
  }
  EXPECT_EQ(b.MasterAlpha(), 300u) << "MasterAlpha is stored unclamped";
  EXPECT_EQ(b.OuterColor(), 0xFF0000FFu);
}

TEST(Bitmap32, UnpairedEndUpdateRaisesAndKeepsNesting) {
  TBitmap32 b;
  try {
    // The failed EndUpdate must not push the nesting below 0.
    b.EndUpdate();
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Unpaired TThreadPersistent.EndUpdate");
  }
  EXPECT_EQ(b.UpdateNesting(), 0);

  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.StartUpdate();
  b.StartUpdate();
  b.NotifyChanged();
  b.EndUpdate();
  b.NotifyChanged();
  b.EndUpdate();
  EXPECT_EQ(changes, 0) << "suppressed notifications are lost, not queued";
  b.NotifyChanged();
  EXPECT_EQ(changes, 1);
}

TEST(Bitmap32, LockIsReentrantAndExcludesOtherThreads) {
  TBitmap32 b;
  // The lock is taken twice by this thread, so it must be released twice before the other thread
  // gets in.
  b.EnterLock();
  b.EnterLock();
  bool entered = false;
  std::thread other([&] {
    b.EnterLock();
    entered = true;
    b.LeaveLock();
  });
  b.LeaveLock();
  // One release still leaves the lock held, so the other thread cannot have entered yet.
  EXPECT_FALSE(entered);
  b.LeaveLock();
  other.join();
  EXPECT_TRUE(entered);
}

// The bitmap's font is its own for its whole life, and its changes run
// inside the bitmap's lock: while OnChange runs, no other thread gets in.
TEST(Bitmap32, TextFontIsOwnedAndChangesInsideTheObjectLock) {
  TBitmap32 b;
  TFont& font = b.TextFont();
  EXPECT_EQ(font.OwnerLock(), &b.ObjectLock());
  int changes = 0;
  // Starts as true, so the check below passes only if the handler ran and its try_lock from
  // another thread failed.
  bool otherEntered = true;
  font.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &font);
    ++changes;
    std::thread other([&] {
      // try_lock runs on a second thread while the font change holds the bitmap's lock, so it must
      // fail.
      otherEntered = b.ObjectLock().try_lock();
      if (otherEntered) b.ObjectLock().unlock();
    });
    other.join();
  };
  font.SetSize(12);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(otherEntered);
  // A thread that holds the lock already may change the font: it re-enters.
  b.EnterLock();
  font.SetStyle(fsBold);
  b.LeaveLock();
  EXPECT_EQ(changes, 2);
  b.SetDimensions(4, 4);
  EXPECT_EQ(&b.TextFont(), &font) << "a size change keeps the font";
  EXPECT_EQ(font.Size(), 12);
}

TEST(Bitmap32, AssignDoesNotCopyTheFont) {
  TBitmap32 source, target;
  source.SetDimensions(1, 1);
  source.TextFont().SetName("Courier New");
  source.TextFont().SetSize(20);
  target.Assign(&source);
  // The target keeps the font a new bitmap starts with, whatever the source's font holds.
  EXPECT_EQ(target.TextFont().Name(), "MS Sans Serif");
  EXPECT_EQ(target.TextFont().Size(), 8);
}

TEST(Bitmap32, DestructionReleasesStorageAndFiresResizeNotChange) {
  std::string events;
  {
    TBitmap32 b;
    b.SetDimensions(2, 2);
    b.OnChange = [&](TObject*) { events += "C"; };
    b.OnResize = [&](TObject*) { events += "R"; };
  }
  // Destroying a bitmap that has storage fires OnResize but not OnChange.
  EXPECT_EQ(events, "R");
}

TEST(CheckFilterArgs, MessagesAndResize) {
  TBitmap32 src, dst;
  src.SetDimensions(5, 3);
  struct Case {
    TBitmap32* dst;
    TBitmap32* src;
    const char* message;
  } cases[] = {
      {nullptr, nullptr, "The source is nil"},
      {&dst, nullptr, "The source is nil"},
      {nullptr, &src, "Destination is nil"},
  };
  for (const auto& c : cases) {
    try {
      CheckFilterArgs(c.dst, c.src);
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_TRUE(dst.IsEmpty());
  // With both present, the destination is resized to the source's 5 x 3.
  CheckFilterArgs(&dst, &src);
  EXPECT_EQ(dst.Width(), 5);
  EXPECT_EQ(dst.Height(), 3);
}

}  // namespace
