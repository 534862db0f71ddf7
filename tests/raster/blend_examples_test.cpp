// Known results of both sets, the table as installed, StorePixel, the word
// helpers and the processor test.
#include "blend_reference.h"
#include "raster/bitmap/bitmap32.h"
#include "raster/blend/blend.h"
#include "raster/blend/routine_sets.h"
#include "raster/cpu/cpu.h"
#include "raster/blend/word_helpers.h"
#include "routine_set_fixture.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace {

// What the raster core's own start-up left in the table, read before any
// test installs a set: this file's initialisers run after the raster core's.
const bool mmxAtStart = UseMMXRoutines;
const TBlendRow blendRowAtStart = BlendRow;
const TBlendPixelInPlace storeRoutineAtStart = PixelInPlaceRoutines[cmBlend];
const bool weightsAtStart = WeightVectors != nullptr;

// Runs the row routine on a one-pixel row, so that it can be checked like a pixel function. Dst is
// the by-value copy, and the routine's result is returned in it.
TColor32 RowOf(TColor32 Src, TColor32 Dst) {
  BlendRow(&Src, &Dst, 1);
  return Dst;
}

TColor32 RowMasterOf(TColor32 Src, TColor32 Dst, uint32_t M) {
  BlendRowMaster(&Src, &Dst, 1, M);
  return Dst;
}

// Wraps the in-place combine in the same way. The pixel starts as the given value and comes back
// changed.
TColor32 CombineInPlaceOf(TColor32 X, TColor32 Pixel, uint32_t W) {
  CombinePixelInPlace(X, &Pixel, W);
  return Pixel;
}

// Call is the label printed when a check fails. Run is evaluated under whichever set the fixture
// has installed, and Mmx and Plain are the expected results for the two sets.
struct TExample {
  const char* Call;
  std::function<TColor32()> Run;
  TColor32 Mmx;
  TColor32 Plain;
};

// The columns differ where the sets round differently. For $80000000 onto white, the MMX colour
// byte is (255*128+128)>>8 = 128 and its alpha is (128*128+255*128+128)>>8 = 192, giving
// $C0808080. The plain colour byte is 0 + ((255*127+128)>>8) = 127 and its alpha is 64+127 = 191,
// giving $BF7F7F7F.
const TExample kExamples[] = {
    {"BlendRow $80000000 onto $FFFFFFFF", [] { return RowOf(0x80000000, 0xFFFFFFFF); }, 0xC0808080, 0xBF7F7F7F},
    {"BlendRow $40FFFFFF onto $FF204080", [] { return RowOf(0x40FFFFFF, 0xFF204080); }, 0xCF5870A0, 0xCE5870A0},
    {"BlendPixel($FF000000, $FFFFFFFF)", [] { return BlendPixel(0xFF000000, 0xFFFFFFFF); }, 0xFF010101, 0xFF000000},
    {"BlendRowMaster M=128 $80FFFFFF onto $FF000000", [] { return RowMasterOf(0x80FFFFFF, 0xFF000000, 128); },
     0xDF404040, 0x00404040},
    {"BlendRowMaster M=16 $0FFFFFFF onto $FF000000", [] { return RowMasterOf(0x0FFFFFFF, 0xFF000000, 16); },
     0xFE010101, 0xFF000000},
    {"CombinePixel($FFFFFFFF, $00000000, 128)", [] { return CombinePixel(0xFFFFFFFF, 0, 128); }, 0x80808080, 0x80808080},
    {"CombinePixelInPlace($FFFFFFFF, $00000000, 128)", [] { return CombineInPlaceOf(0xFFFFFFFF, 0, 128); },
     0x80808080, 0x00808080},
    {"MergePixel($80FF0000, $800000FF)", [] { return MergePixel(0x80FF0000, 0x800000FF); }, 0xC0A90055, 0xC0A90053},
    {"MergePixel($80FFFFFF, $FF000000)", [] { return MergePixel(0x80FFFFFF, 0xFF000000); }, 0xFF7F7F7F, 0xFF7F7F7F},
    {"MergePixel($40FFFFFF, $FF204080)", [] { return MergePixel(0x40FFFFFF, 0xFF204080); }, 0xFF576F9F, 0xFF576F9F},
    {"MergePixel($01000000, $02FFFFFF)", [] { return MergePixel(0x01000000, 0x02FFFFFF); }, 0x03555555, 0x03000000},
    {"MergePixelMaster($80FF0000, $800000FF, 128)", [] { return MergePixelMaster(0x80FF0000, 0x800000FF, 128); },
     0xA0640099, 0xA0640097},
    {"MergePixelMaster($01FF0000, $FF80FF40, 100)", [] { return MergePixelMaster(0x01FF0000, 0xFF80FF40, 100); },
     0xFF80FF40, 0xFF7FFE3F},
    {"MergePixelMaster($01FF0000, $00FFFFFF, 100)", [] { return MergePixelMaster(0x01FF0000, 0x00FFFFFF, 100); },
     0x00FFFFFF, 0x00FF0000},
    {"MergePixelWeighted($FFFFFFFF, $FF000000, 128)", [] { return MergePixelWeighted(0xFFFFFFFF, 0xFF000000, 128); },
     0xFF7F7F7F, 0xFF7F7F7F},
    {"ChannelDivide($80402010, $40404040)", [] { return ChannelDivide(0x80402010, 0x40404040); }, 0x80FFFFFF, 0x80FFFFFF},
    {"ChannelDivide($00FF0102, $12345678)", [] { return ChannelDivide(0x00FF0102, 0x12345678); }, 0xFF34FFFF, 0xFF34FFFF},
    {"ChannelExclusion($FF00FF80, $FFFF0080)", [] { return ChannelExclusion(0xFF00FF80, 0xFFFF0080); },
     0x02FFFF80, 0x02FFFF80},
};

using ExamplesTest = RoutineSetTest;

// The expected column is chosen by Mmx(), which follows the fixture's parameter.
TEST_P(ExamplesTest, WorkedExamples) {
  for (const TExample& e : kExamples)
    EXPECT_EQ(ref::Hex(e.Run()), ref::Hex(Mmx() ? e.Mmx : e.Plain)) << e.Call;
}

// Alpha 0x7F is neither shortcut value, so each WithAlpha call really changes the case. Opaque
// over anything gives the foreground. Transparent gives the background. A transparent background
// gives the foreground, and master 0 gives the background.
TEST_P(ExamplesTest, MergeShortcutsOfBothSets) {
  const TColor32 f = 0x7F123456, b = 0x80654321;
  EXPECT_EQ(MergePixel(WithAlpha(f, 255), b), WithAlpha(f, 255));
  EXPECT_EQ(MergePixel(WithAlpha(f, 0), b), b);
  EXPECT_EQ(MergePixel(f, WithAlpha(b, 0)), f);
  EXPECT_EQ(MergePixelMaster(WithAlpha(f, 255), b, 255), WithAlpha(f, 255));
  EXPECT_EQ(MergePixelMaster(WithAlpha(f, 255), b, 0), b);
}

TEST_P(ExamplesTest, StorePixelOfOpaqueReplacesAndOfTransparentKeeps) {
  for (TCombineMode mode : {cmBlend, cmMerge}) {
    TBitmap32 bitmap;
    bitmap.SetDimensions(5, 3);
    bitmap.SetCombineMode(mode);
    const TColor32 before[] = {0x00000000, 0xFFFFFFFF, 0x80FF0000, 0x01020304, 0xFF000000};
    // The XOR with i<<4 makes all 15 pixels distinct, although the five starting values repeat.
    for (int32_t i = 0; i < 15; ++i) bitmap.PixelData()[i] = before[i % 5] ^ (i << 4);
    std::vector<TColor32> expected(bitmap.PixelData(), bitmap.PixelData() + 15);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        // A fully transparent store must leave the pixel exactly as it was in both modes.
        bitmap.StorePixel(x, y, 0x00FFFFFF);
        EXPECT_EQ(bitmap.PixelData()[x + 5 * y], expected[x + 5 * y]);
        bitmap.StorePixel(x, y, 0xFF808080);
        expected[x + 5 * y] = 0xFF808080;
        // The whole buffer is compared after every store, so a write to any other pixel is caught.
        // The test stops at the first difference, since every later comparison would differ as
        // well.
        ASSERT_EQ(std::vector<TColor32>(bitmap.PixelData(), bitmap.PixelData() + 15), expected)
            << "mode " << int(mode) << " at " << x << ", " << y;
      }
  }
}

// Checks that the weight table exists only when the MMX set is installed.
TEST_P(ExamplesTest, WeightVectorsExistExactlyForTheMMXSet) {
  EXPECT_EQ(UseMMXRoutines, Mmx());
  if (!Mmx()) {
    EXPECT_EQ(WeightVectors, nullptr);
    EXPECT_EQ(BiasVector, nullptr);
    return;
  }
  ASSERT_NE(WeightVectors, nullptr);
  // The table must be 8-byte aligned. Row i holds only copies of i as 16-bit words, and BiasVector
  // points at row 128.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(WeightVectors) % 8, 0u);
  for (uint16_t i = 0; i < 256; ++i)
    for (uint16_t word : WeightVectors[i]) ASSERT_EQ(word, i);
  EXPECT_EQ(BiasVector, WeightVectors[128]);
}

INSTANTIATE_FOR_BOTH_SETS(ExamplesTest);

TEST(BlendInstallation, StartUpChoseTheSetByTheProcessorTest) {
  // The set the start-up code should have installed is rebuilt from the allowed level and compared
  // with the values saved before any test ran.
  const TCpuLevel level = AllowedCpuLevel();
  const TBlendRoutineSet set = BlendRoutineSet(level);
  EXPECT_EQ(mmxAtStart, level >= TCpuLevel::SSE2);
  EXPECT_EQ(weightsAtStart, level >= TCpuLevel::SSE2);
  EXPECT_EQ(blendRowAtStart, set.BlendRow);
  EXPECT_EQ(storeRoutineAtStart, set.BlendPixelInPlace);
}

// Every level fills every slot, and installing a level puts each of its
// routines into the slot of the same name.
TEST(BlendInstallation, EverySetFillsEverySlot) {
  for (TCpuLevel level : kCpuLevels) {
    // Levels that cannot be installed on this processor are skipped.
    if (!InstallCpuLevelForTesting(level)) continue;
    const TBlendRoutineSet set = BlendRoutineSet(level);
// This is expanded once for each slot QUORVANE_BLEND_SLOTS lists. The set's routine must be
// non-null, and the installed global of the same name must hold it.
#define EXPECT_SLOT_FILLED(Type, Name)                    \
  EXPECT_NE(set.Name, nullptr) << CpuLevelName(level); \
  EXPECT_EQ(Name, set.Name) << #Name << " at " << CpuLevelName(level);
    QUORVANE_BLEND_SLOTS(EXPECT_SLOT_FILLED)
#undef EXPECT_SLOT_FILLED
  }
  // Puts the start-up level back so that later tests see the default table.
  InstallCpuLevelForTesting(AllowedCpuLevel());
}

TEST(WordHelpers, ClampToRangeTestsMinFirst) {
  // With min 10 and max 0, the result is 10, which shows the min test comes first.
  EXPECT_EQ(ClampToRange(5, 10, 0), 10);
  EXPECT_EQ(ClampToRange(-3, 0, 255), 0);
  EXPECT_EQ(ClampToRange(300, 0, 255), 255);
  EXPECT_EQ(ClampToRange(77, 0, 255), 77);
  EXPECT_EQ(ClampToRange(INT32_MIN, INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST(WordHelpers, FillAndCopyStayWithinCount) {
  // Counts -1 and 0 must write nothing. Writing starts at index 1, so index 0 and the words past
  // count act as guards.
  for (int32_t count : {-1, 0, 1, 7}) {
    std::vector<TColor32> words(10, 0xAAAAAAAA);
    FillWords(words.data() + 1, count, 0x12345678);
    for (int32_t i = 0; i < 10; ++i)
      EXPECT_EQ(words[i], i >= 1 && i <= count ? 0x12345678u : 0xAAAAAAAAu) << count << " " << i;
    std::vector<TColor32> copy(10, 0x55555555);
    CopyWords(words.data() + 1, copy.data() + 2, count);
    for (int32_t i = 0; i < 10; ++i)
      EXPECT_EQ(copy[i], i >= 2 && i < 2 + count ? 0x12345678u : 0x55555555u) << count << " " << i;
  }
  // Copying a range onto itself must leave its values unchanged.
  std::vector<TColor32> same = {1, 2, 3};
  CopyWords(same.data(), same.data(), 3);
  EXPECT_EQ(same, (std::vector<TColor32>{1, 2, 3}));
}

// The CPUID bits: every x86-64 processor has these three; without CPUID
// nothing is reported.
TEST(ProcessorTest, FeaturesOfThisProcessor) {
#if defined(__x86_64__)
  // Every x86-64 processor has MMX, SSE and SSE2.
  EXPECT_TRUE(HasProcessorFeature(pfMMX));
  EXPECT_TRUE(HasProcessorFeature(pfSSE));
  EXPECT_TRUE(HasProcessorFeature(pfSSE2));
#elif !defined(__i386__)
  // Without CPUID, no feature is reported.
  for (TProcessorFeature f : {pfMMX, pfSSE, pfSSE2, pf3DNow, pf3DNowExt}) EXPECT_FALSE(HasProcessorFeature(f));
#endif
}

}  // namespace
