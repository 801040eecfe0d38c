// A set of 128-bit keys (hashes that are already spread evenly), for telling
// the first copy of a game from the later ones: 16 bytes a slot, the table
// kept between 7/16 and 7/8 full, so about 24 bytes per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace konvert {

struct key128 {
    std::uint64_t high = 0;
    std::uint64_t low  = 0;
};

class key_set {
  public:
    key_set() { resize(1024); }

    // Adds the key; false when it was there already.
    bool insert(key128 key) {
        if (key.high == 0 && key.low == 0)
            key.low = 1;  // the empty slot's value
        if (size_ + 1 > slots_ / 8 * 7)
            resize(slots_ * 2);
        return place(key);
    }
    std::size_t size() const { return size_; }
    std::size_t bytes() const { return slots_ * sizeof(key128); }

  private:
    bool place(const key128& key) {
        std::size_t i = static_cast<std::size_t>(key.low) & (slots_ - 1);
        for (;; i = (i + 1) & (slots_ - 1)) {
            key128& slot = table_[i];
            if (slot.high == key.high && slot.low == key.low)
                return false;
            if (slot.high == 0 && slot.low == 0) {
                slot = key;
                ++size_;
                return true;
            }
        }
    }
    void resize(std::size_t slots) {
        std::unique_ptr<key128[]> old = std::move(table_);
        const std::size_t old_slots   = slots_;
        table_                        = std::make_unique<key128[]>(slots);
        slots_                        = slots;
        size_                         = 0;
        for (std::size_t i = 0; i < old_slots; ++i)
            if (old[i].high != 0 || old[i].low != 0)
                place(old[i]);
    }

    std::unique_ptr<key128[]> table_;
    std::size_t slots_ = 0;  // a power of two
    std::size_t size_  = 0;
};

}  // namespace konvert
