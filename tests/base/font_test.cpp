/*
 * Exercises TFont's default values and its OnChange callback, which fires once for each setter
 * call that changes a value and not for one that sets the current value. Assign copies every value
 * from another TFont with a single notification, and refuses other sources with EConvertError. A
 * setter called on a font given an owner lock through SetOwnerLock waits while another thread
 * holds that lock.
 */
#include "base/exceptions.h"
#include "base/font.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

TEST(Font, StartsAsTheFormsFontAndFiresOnlyOnRealChanges) {
  TFont font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  EXPECT_EQ(font.Size(), 8);
  EXPECT_EQ(font.Color(), clWindowText);
  EXPECT_EQ(font.Style(), 0);
  EXPECT_EQ(font.OwnerLock(), nullptr);
  int changes = 0;
  font.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &font);
    ++changes;
  };
  font.SetName("MS Sans Serif");
  font.SetSize(8);
  font.SetColor(clWindowText);
  font.SetStyle(0);
  EXPECT_EQ(changes, 0);
  font.SetName("Arial");
  font.SetSize(12);
  font.SetColor(clRed);
  font.SetStyle(fsBold | fsUnderline);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(font.Name(), "Arial");
  EXPECT_EQ(font.Size(), 12);
  // The expected 16 pixels for 12 points is a ratio of 4 to 3.
  EXPECT_DOUBLE_EQ(font.PixelHeight(), 16);
  EXPECT_EQ(font.Color(), clRed);
  EXPECT_EQ(font.Style(), fsBold | fsUnderline);
}

TEST(Font, AssignCopiesEveryValueWithOneChange) {
  TFont source, font;
  source.SetName("Courier New");
  source.SetSize(10);
  source.SetColor(clWhite);
  source.SetStyle(fsItalic | fsStrikeOut);
  int changes = 0;
  font.OnChange = [&](TObject*) { ++changes; };
  font.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(font.Name(), "Courier New");
  EXPECT_EQ(font.Size(), 10);
  EXPECT_EQ(font.Color(), clWhite);
  EXPECT_EQ(font.Style(), fsItalic | fsStrikeOut);
  font.Assign(&source);
  EXPECT_EQ(changes, 1) << "nothing differed";
  TPersistent other;
  // A TPersistent that is not a TFont is refused with an exception rather than ignored.
  EXPECT_THROW(font.Assign(&other), EConvertError);
}

// A change waits for a thread that holds the owner's lock.
TEST(Font, ChangesWaitForTheOwnersLock) {
  std::recursive_mutex ownerLock;
  TFont font;
  font.SetOwnerLock(&ownerLock);
  ownerLock.lock();
  std::thread changer([&] { font.SetSize(20); });
  // The changer cannot have got in: its change waits for this unlock.
  EXPECT_EQ(font.Size(), 8);
  ownerLock.unlock();
  // Joining only after the unlock matters: joining first would deadlock, because the changer waits
  // for the lock this thread holds.
  changer.join();
  EXPECT_EQ(font.Size(), 20);
}

}  // namespace
