#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Lists of candidate slots, one per cell, packed into one array. Crowded
// scenes (huge spheres, or many near a map's point) would list too much: then
// the lists stay empty and the hierarchy serves the rays instead.
class CellLists {
  public:
    static constexpr std::size_t kMaxSlotsPerCandidate = 24;  // well under 1 KiB per sphere
    // Whether lists of slots in all are short enough to keep.
    static bool Fits(std::size_t slots, std::size_t candidates) {
        return slots <= kMaxSlotsPerCandidate * candidates;
    }

    // Lists every slot in the cells forEachCell(slot, visit) visits for it,
    // slots in ascending order within a cell: a counting pass, then a filling
    // one. Keeps the lists unless they hold too many slots for the candidates;
    // the counting stops as soon as they do (visit returns false to stop the walk).
    template <class ForEachCell>
    bool Build(std::size_t cells, std::size_t candidates, ForEachCell forEachCell) {
        const std::size_t maxSlots = kMaxSlotsPerCandidate * candidates;
        std::vector<uint32_t> start(cells + 1, 0);
        std::size_t slots = 0;
        for (uint32_t slot = 0; slot < candidates && slots <= maxSlots; ++slot) {
            forEachCell(slot, [&](std::size_t cell) {
                ++start[cell + 1];
                return ++slots <= maxSlots;
            });
        }
        if (slots > maxSlots) return false;
        FillCounted(std::move(start), [&](auto list) {
            for (uint32_t slot = 0; slot < candidates; ++slot) {
                forEachCell(slot, [&](std::size_t cell) {
                    list(cell, slot);
                    return true;
                });
            }
        });
        return true;
    }

    // Lists from the counts already made, counts[cell + 1] the slots cell
    // will list: fill(list) calls list(cell, slot) once for each of them, the
    // slots of every cell in ascending order.
    template <class Fill>
    void FillCounted(std::vector<uint32_t> counts, Fill fill) {
        for (std::size_t cell = 0; cell + 1 < counts.size(); ++cell)
            counts[cell + 1] += counts[cell];
        std::vector<uint32_t> filled(counts.begin(), counts.end() - 1);
        Slots.resize(counts.back());
        fill([&](std::size_t cell, uint32_t slot) { Slots[filled[cell]++] = slot; });
        Start = std::move(counts);
    }

    bool Empty() const { return Start.empty(); }
    std::size_t Count() const { return Empty() ? 0 : Start.size() - 1; }  // cells
    const uint32_t* begin(std::size_t cell) const { return Slots.data() + Start[cell]; }
    const uint32_t* end(std::size_t cell) const { return Slots.data() + Start[cell + 1]; }

    std::size_t MemoryBytes() const {
        return (Slots.capacity() + Start.capacity()) * sizeof(uint32_t);
    }

  private:
    std::vector<uint32_t> Slots;  // cell by cell
    std::vector<uint32_t> Start;  // cell c lists Slots[Start[c], Start[c + 1])
};
