#include "raster/blend/blend.h"
#include "raster/blend/routine_sets.h"

#include <cstddef>
#include <cstdint>

// The slots stay null until the installer below has run, which happens
// before any other static initialiser of the program.
#define QUORVANE_DEFINE_BLEND_SLOT(Type, Name) Type Name = nullptr;
QUORVANE_BLEND_SLOTS(QUORVANE_DEFINE_BLEND_SLOT)
#undef QUORVANE_DEFINE_BLEND_SLOT

#define QUORVANE_DEFINE_BY_MODE_TABLE(Type, Table, Blend, Merge) Type Table[2] = {};
QUORVANE_BY_MODE_TABLES(QUORVANE_DEFINE_BY_MODE_TABLE)
#undef QUORVANE_DEFINE_BY_MODE_TABLE

TRowRoutines RowRoutines = {};
bool UseMMXRoutines = false;
const uint16_t (*WeightVectors)[4] = nullptr;
const uint16_t* BiasVector = nullptr;

namespace {

constexpr size_t kWeightTableBytes = 256 * 4 * sizeof(uint16_t);

uint8_t* weightBlock = nullptr;

// 2,048 bytes of table in a block of 2,056, starting at its first multiple
// of 8.
void BuildWeightVectors() {
  if (weightBlock != nullptr) return;
  weightBlock = new uint8_t[kWeightTableBytes + 8];
  const uintptr_t start = (reinterpret_cast<uintptr_t>(weightBlock) + 7) & ~uintptr_t(7);
  auto* table = reinterpret_cast<uint16_t(*)[4]>(start);
  for (uint16_t i = 0; i < 256; ++i)
    for (uint16_t& word : table[i]) word = i;
  WeightVectors = table;
  BiasVector = table[128];
}

void ReleaseWeightVectors() {
  WeightVectors = nullptr;
  BiasVector = nullptr;
  delete[] weightBlock;
  weightBlock = nullptr;
}

// The blend module's initialisation: it fills the table when the raster
// core starts, ahead of the program's other static initialisers (priority
// 101 is the first a program may use, and the resampling helpers follow at
// 102), so no reader can meet an empty slot; it releases WeightVectors after
// all of them are gone.
struct TBlendRoutineInstaller {
  TBlendRoutineInstaller() { InstallBlendRoutines(); }
  ~TBlendRoutineInstaller() { ReleaseWeightVectors(); }
};

__attribute__((init_priority(101))) TBlendRoutineInstaller blendRoutineInstaller;

}  // namespace

void InstallBlendRoutines() {
  const TCpuLevel level = CpuLevel();
  FillRoutineTable(BlendRoutineSet(level), level >= TCpuLevel::SSE2);
}

TBlendRoutineSet BlendRoutineSet(TCpuLevel Level) {
  TBlendRoutineSet set;
  QUORVANE_TAKE_LEVEL_STEPS(Level, set, BlendRoutines)
  return set;
}

void FillRoutineTable(const TBlendRoutineSet& Set, bool UseMMX) {
  if (UseMMX)
    BuildWeightVectors();
  else
    ReleaseWeightVectors();
  UseMMXRoutines = UseMMX;

#define QUORVANE_FILL_BLEND_SLOT(Type, Name) Name = Set.Name;
  QUORVANE_BLEND_SLOTS(QUORVANE_FILL_BLEND_SLOT)
#undef QUORVANE_FILL_BLEND_SLOT
#define QUORVANE_FILL_BY_MODE_TABLE(Type, Table, Blend, Merge) \
  Table[cmBlend] = Set.Blend;                                  \
  Table[cmMerge] = Set.Merge;
  QUORVANE_BY_MODE_TABLES(QUORVANE_FILL_BY_MODE_TABLE)
#undef QUORVANE_FILL_BY_MODE_TABLE
  RowRoutines = {{Set.BlendRow, Set.MergeRow}, {Set.BlendRowMaster, Set.MergeRowMaster}};
}

void ClearMMXState() {}
