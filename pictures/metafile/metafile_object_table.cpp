/*
 * Keeps the objects that a metafile creates in numbered slots and supplies the stock objects by
 * id. Stock ids carry kStockFlag and never occupy a slot, while created objects are looked up by
 * slot and type.
 */
#include "pictures/metafile/metafile_object_table.h"

#include "pictures/metafile/metafile_brushes.h"
#include "pictures/metafile/metafile_pens.h"

#include <algorithm>

std::optional<TGdiBrush> StockBrush(uint64_t Id) {
  // Ids 0 to 4 are solid brushes going from white to black, as colour references.
  static const uint32_t greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  if (Id <= 4) return TGdiBrush{BS_SOLID, greys[Id], 0, nullptr};
  if (Id == 5) return TGdiBrush{BS_NULL, 0, 0, nullptr};
  return std::nullopt;
}

std::optional<TGdiPen> StockPen(uint64_t Id) {
  if (Id == 6) return TGdiPen{PS_SOLID, 0, 0xFFFFFF};
  if (Id == 7) return TGdiPen{PS_SOLID, 0, 0};
  if (Id == 8) return TGdiPen{PS_NULL, 0, 0};
  return std::nullopt;
}

// The table always has at least one slot, even when the header asks for none.
TGdiObjectTable::TGdiObjectTable(uint32_t Handles) : slots_(std::max<uint32_t>(Handles, 1)) {}

void TGdiObjectTable::Store(int64_t Index, TGdiObject Object) {
  if (Index < 0) {
    // The lowest empty slot takes the object.
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const auto& o) { return !o; });
    if (free != slots_.end()) free->emplace(std::move(Object));
  } else if (Index > 0 && uint64_t(Index) < slots_.size()) {
    slots_[size_t(Index)].emplace(std::move(Object));
  }
}

void TGdiObjectTable::Delete(uint32_t Index) {
  if (Index < slots_.size()) slots_[Index].reset();
}

const TGdiObject* TGdiObjectTable::At(uint32_t Index) const {
  if (Index >= slots_.size() || !slots_[Index]) return nullptr;
  return &*slots_[Index];
}

const TGdiBrush* TGdiObjectTable::Brush(int64_t Index, TGdiBrush& Stock) const {
  // With the flag set, the other bits name a stock brush. It is copied into the caller's Stock so
  // that the returned pointer outlives the call.
  if (uint64_t(Index) & kStockFlag) {
    const std::optional<TGdiBrush> stock = StockBrush(uint64_t(Index) & ~uint64_t(kStockFlag));
    if (!stock) return nullptr;
    Stock = *stock;
    return &Stock;
  }
  // A negative Index turns into a huge unsigned value here and so names no slot.
  if (uint64_t(Index) >= slots_.size()) return nullptr;
  return Get<TGdiBrush>(uint32_t(Index));
}
