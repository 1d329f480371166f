#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Lists of candidate slots, one per cell, packed into one array. Crowded
// scenes (huge spheres, or many near a map's point) would list too much: then
// the lists stay empty and the hierarchy serves the rays instead.
class CellLists {
public:
    // Keeps the lists unless they hold too many slots for that many candidates.
    bool Pack(const std::vector<std::vector<uint32_t>>& lists, std::size_t candidates) {
        constexpr std::size_t kMaxSlotsPerCandidate = 24;  // well under 1 KiB per sphere
        std::size_t slots = 0;
        for (const std::vector<uint32_t>& list : lists) slots += list.size();
        if (slots > kMaxSlotsPerCandidate * candidates) return false;
        Slots.reserve(slots);
        Start.reserve(lists.size() + 1);
        Start.push_back(0);
        for (const std::vector<uint32_t>& list : lists) {
            Slots.insert(Slots.end(), list.begin(), list.end());
            Start.push_back(uint32_t(Slots.size()));
        }
        return true;
    }

    bool Empty() const { return Start.empty(); }
    const uint32_t* begin(std::size_t cell) const { return Slots.data() + Start[cell]; }
    const uint32_t* end(std::size_t cell) const { return Slots.data() + Start[cell + 1]; }

    std::size_t MemoryBytes() const {
        return (Slots.capacity() + Start.capacity()) * sizeof(uint32_t);
    }

private:
    std::vector<uint32_t> Slots;  // cell by cell
    std::vector<uint32_t> Start;  // cell c lists Slots[Start[c], Start[c + 1])
};
