#include "raster/resample/mapping_table.h"

#include "raster/resample/filter_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

int32_t RoundWeight(double V) { return int32_t(std::nearbyint(V)); }

// Adds J's weight, with positions beyond the source span folded onto its
// first or last pixel.
void Append(TCluster& Cluster, int64_t J, int32_t Weight, int32_t SrcLo, int32_t SrcHi) {
  if (Weight == 0) return;
  Cluster.push_back({int32_t(std::clamp<int64_t>(J, SrcLo, int64_t(SrcHi) - 1)), Weight});
}

// Rounding leaves the sum a little off 256; the middle entry absorbs it.
void Normalise(TCluster& Cluster) {
  int32_t sum = 0;
  for (const ClusterEntry& e : Cluster) sum += e.Weight;
  if (sum != 256) Cluster[(Cluster.size() - 1) / 2].Weight -= sum - 256;
}

// The kernel's weights by argument, remembered: whole-number enlargements
// and reductions ask for a handful of distinct arguments over and over,
// and the kernel (a sine or two for some filters) costs more than the look-up.
// The arguments are told apart by their bits, so a remembered weight is
// always the one the kernel gives.
class TWeightCache {
public:
  explicit TWeightCache(TFilterWeight Weight) : weight_(Weight) {}

  float operator()(float X) {
    uint32_t bits;
    std::memcpy(&bits, &X, sizeof bits);
    TSlot& slot = slots_[(bits * 2654435761u) >> (32 - kSlotBits)];
    if (!slot.Used || slot.Bits != bits) slot = {bits, weight_(X), true};
    return slot.Value;
  }

private:
  static constexpr int kSlotBits = 8;
  struct TSlot {
    uint32_t Bits;
    float Value;
    bool Used;
  };
  TFilterWeight weight_;
  std::array<TSlot, size_t(1) << kSlotBits> slots_{};
};

}  // namespace

TMappingTable BuildMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                int32_t SrcLo, int32_t SrcHi, TStretchFilter Filter) {
  const int64_t srcW = int64_t(SrcHi) - SrcLo;
  const int64_t dstW = int64_t(DstHi) - DstLo;
  const int64_t clipW = std::max<int64_t>(int64_t(ClipHi) - ClipLo, 0);
  TMappingTable table;
  if (srcW <= 0) return table;
  table.resize(size_t(clipW));
  if (srcW == 1) {
    for (TCluster& c : table) c.push_back({SrcLo, 256});
    return table;
  }

  const float scale = float(double(dstW) / double(srcW));
  const float invScale = float(1.0 / double(scale));
  const TFilterKernel kernel = FilterKernel(Filter);
  TWeightCache weightOf(kernel.Weight);
  const bool reducing = scale < 1.0f;
  const float radius = reducing ? kernel.Radius * invScale : kernel.Radius;

  for (int64_t i = 0; i < clipW; ++i) {
    TCluster& cluster = table[size_t(i)];
    // The source position of the destination pixel's centre, in pixel-centre
    // coordinates.
    const float center =
        float((double(ClipLo + i - DstLo) + 0.5) * invScale + (double(SrcLo) - 0.5));
    const int64_t first = int64_t(std::floor(double(center) - radius));
    const int64_t last = int64_t(std::ceil(double(center) + radius));
    for (int64_t j = first; j <= last; ++j) {
      int32_t weight;
      if (reducing) {
        const float x = float((double(center) - double(j)) * scale);
        weight = RoundWeight(double(weightOf(x)) * 256.0 * scale);
      } else {
        weight = RoundWeight(double(weightOf(float(double(center) - double(j)))) * 256.0);
      }
      Append(cluster, j, weight, SrcLo, SrcHi);
    }
    if (cluster.empty()) {
      // Every weight rounded to zero, which only a strong reduction does.
      const int64_t nearest = int64_t(std::floor(double(center)));
      cluster.push_back({int32_t(std::clamp<int64_t>(nearest, SrcLo, int64_t(SrcHi) - 1)), 256});
    } else {
      Normalise(cluster);
    }
  }
  return table;
}

std::pair<int32_t, int32_t> SourceRange(const TCluster& Cluster) {
  auto [lo, hi] = std::minmax_element(Cluster.begin(), Cluster.end(),
      [](const ClusterEntry& a, const ClusterEntry& b) { return a.SourceIndex < b.SourceIndex; });
  return {lo->SourceIndex, hi->SourceIndex};
}

int32_t WidestCluster(std::span<const TCluster> Clusters) {
  int32_t widest = 1;
  for (const TCluster& cluster : Clusters) {
    if (cluster.empty()) continue;
    const auto [lo, hi] = SourceRange(cluster);
    widest = std::max(widest, hi - lo + 1);
  }
  return widest;
}
