#pragma once

#include "pictures/metafile/metafile_sink.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// Objects the painter keeps only for their slot (palettes, for example).
struct TOtherObject {};
using TGdiObject = std::variant<TGdiPen, TGdiBrush, TGdiFont, TGdiRegion, TOtherObject>;

// An object index with this bit names a stock object by the rest.
constexpr uint32_t kStockFlag = 0x80000000u;

// The stock brushes (white to black greys, the null brush) and pens (white,
// black, null); none for any other id.
std::optional<TGdiBrush> StockBrush(uint64_t Id);
std::optional<TGdiPen> StockPen(uint64_t Id);

// The metafile's object table: the slots its header asks for (at least
// one), each empty or holding one object.
class TGdiObjectTable {
public:
  explicit TGdiObjectTable(uint32_t Handles);

  // Index < 0 takes the lowest free slot (Windows metafiles), and with no
  // free slot the object is dropped; index 0 (the enhanced metafile's own)
  // and indexes past the table fill nothing.
  void Store(int64_t Index, TGdiObject Object);
  void Delete(uint32_t Index);

  // The object in slot Index; none for an empty slot or one past the table.
  const TGdiObject* At(uint32_t Index) const;
  template <class T>
  const T* Get(uint32_t Index) const {
    const TGdiObject* object = At(Index);
    return object ? std::get_if<T>(object) : nullptr;
  }
  // The brush that Index (>= 0) names: a stock brush with kStockFlag, held
  // in Stock, else the brush in slot Index; none for anything else.
  const TGdiBrush* Brush(int64_t Index, TGdiBrush& Stock) const;

private:
  std::vector<std::optional<TGdiObject>> slots_;
};
