#pragma once

// The kernel resampler's way for vertical enlargements, where each source
// row serves several destination rows: every source row is weighed across
// once, into a ring of rows of sums, and every destination row weighs the
// rows of its cluster down. The ring keeps its rows, and which source rows
// they are, from one draw to the next, so that a stretch drawn in bands
// down its rows weighs every source row across once overall; a band
// elsewhere weighs across what the ring does not hold.

#include "base/memory_block.h"
#include "raster/bitmap/color.h"
#include "raster/resample/kernel_plan.h"
#include "raster/resample/mapping_table.h"
#include "raster/resample/resample_helpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TKernelRing {
public:
  // Weighs down the destination rows whose clusters are Clusters, each row
  // a run of Records records of four sums: the rows of sums are split sums
  // of Shift (kernel_passes.h), weighed with 16-bit pairs, or plain 32-bit
  // sums where Shift is -1. Across(SourceRow, Sums) weighs a source row
  // across into Records records; Row(Index, InBlock) is where destination
  // row Index goes, InBlock its place in its block (below kBlockRows);
  // Done(First, End) follows the rows First..End of each block.
  template <typename TAcross, typename TRow, typename TDone>
  void WeighDown(std::span<const TCluster> Clusters, int32_t Records, int32_t Shift, bool Clamp,
                 TAcross Across, TRow Row, TDone Done);

  // Destination rows go in blocks of up to kBlockRows rows whose clusters
  // lie within the ring together, and each block in strips of columns
  // (16 KiB of sums per source row): the rows of sums a strip reads stay in
  // the first-level cache for every row of the block.
  static constexpr int32_t kBlockRows = 4;
  static constexpr int32_t kStripRecords = 256;

private:
  // Room for Capacity rows or more of Records records weighed with Shift;
  // the rows held are dropped when their layout changes.
  void Hold(int32_t Capacity, int32_t Records, int32_t Shift);

  // Each row starts on a 64-byte line, so that no vector of sums straddles
  // two lines.
  TBlock<int32_t> sums_;
  size_t rowStride_ = 0;
  std::vector<int32_t> held_;  // the source row in each slot, -1 for none
  int32_t capacity_ = 0, records_ = 0, shift_ = -1;
  // Each destination row's weights down, laid out per draw: row k's from
  // starts_[k], as weight pairs for split sums, else as they are.
  std::vector<uint32_t> pairs_;
  std::vector<int32_t> weights_;
  std::vector<size_t> starts_;
  std::vector<const int32_t*> tapRows_, shifted_;
  std::vector<size_t> tapStarts_;
};

inline void TKernelRing::Hold(int32_t Capacity, int32_t Records, int32_t Shift) {
  if (Records != records_ || Capacity > capacity_) {
    capacity_ = std::max(Capacity, capacity_);
    records_ = Records;
    rowStride_ = (size_t(Records) * 4 + 15) & ~size_t(15);
    // Every slot is weighed across before it is read.
    sums_ = AllocateBlock<int32_t>(size_t(capacity_) * rowStride_);
    held_.assign(size_t(capacity_), -1);
  }
  if (Shift != shift_) {
    std::fill(held_.begin(), held_.end(), -1);
    shift_ = Shift;
  }
}

template <typename TAcross, typename TRow, typename TDone>
void TKernelRing::WeighDown(std::span<const TCluster> Clusters, int32_t Records, int32_t Shift,
                            bool Clamp, TAcross Across, TRow Row, TDone Done) {
  const TResampleHelpers& helpers = ResampleHelpers();
  Hold(WidestCluster(Clusters) + kBlockRows - 1, Records, Shift);
  const bool split = Shift >= 0;
  pairs_.clear();
  weights_.clear();
  starts_.assign(1, 0);
  size_t mostTaps = 0;
  for (const TCluster& cluster : Clusters) {
    for (const ClusterEntry& e : cluster)
      if (split)
        pairs_.push_back(SplitWeightPair(e.Weight, Shift));
      else
        weights_.push_back(e.Weight);
    starts_.push_back(split ? pairs_.size() : weights_.size());
    mostTaps = std::max(mostTaps, cluster.size());
  }
  shifted_.resize(mostTaps);

  auto rowOf = [&](const ClusterEntry& e) {
    const size_t slot = size_t(e.SourceIndex % capacity_);
    int32_t* sums = sums_.get() + slot * rowStride_;
    if (held_[slot] != e.SourceIndex) {
      held_[slot] = -1;
      Across(e.SourceIndex, sums);
      held_[slot] = e.SourceIndex;
    }
    return static_cast<const int32_t*>(sums);
  };
  const size_t rows = Clusters.size();
  for (size_t first = 0; first < rows;) {
    auto [lo, hi] = SourceRange(Clusters[first]);
    size_t end = first + 1;
    for (; end < rows && end - first < size_t(kBlockRows); ++end) {
      const auto [nextLo, nextHi] = SourceRange(Clusters[end]);
      if (std::max(hi, nextHi) - std::min(lo, nextLo) >= capacity_) break;
      lo = std::min(lo, nextLo);
      hi = std::max(hi, nextHi);
    }
    tapRows_.clear();
    tapStarts_.assign(1, 0);
    for (size_t index = first; index < end; ++index) {
      for (const ClusterEntry& e : Clusters[index]) tapRows_.push_back(rowOf(e));
      tapStarts_.push_back(tapRows_.size());
    }
    for (int32_t x = 0; x < Records; x += kStripRecords) {
      const int32_t count = std::min(Records - x, kStripRecords);
      for (size_t index = first; index < end; ++index) {
        const size_t k = index - first;
        TColor32* out = Row(index, k) + x;
        const int32_t tapCount = int32_t(tapStarts_[k + 1] - tapStarts_[k]);
        const int32_t* const* strip = tapRows_.data() + tapStarts_[k];
        // The same taps, each moved to the strip's first record.
        for (int32_t t = 0; t < tapCount; ++t) shifted_[size_t(t)] = strip[t] + 4 * ptrdiff_t(x);
        if (split)
          helpers.SplitColumnPack(shifted_.data(), pairs_.data() + starts_[index], tapCount, count,
                                  Clamp, out);
        else
          helpers.ColumnPack(shifted_.data(), weights_.data() + starts_[index], tapCount, count,
                             Clamp, out);
      }
    }
    Done(first, end);
    first = end;
  }
}
