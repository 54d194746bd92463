// A table of values by element for the searches of one load: open addressing over the element pointers, its
// storage kept from one load to the next and emptied in constant time (each slot carries the number of the
// filling it belongs to). A load asks thousands of small questions of it; a node-based map allocated and freed a
// node for each answer, and its building and freeing weighed on the load of every small document.
// Pointers and references into the table are valid only until the next entry is made.
#pragma once

#include <cstdint>
#include <vector>

#include "import/element.h"

template <typename VALUE> class ELEMENT_TABLE
{
public:
    // Forgets every entry; the storage stays.
    void Clear()
    {
        count = 0;
        if (++filling == 0) // after 2^32 fillings the numbers start again: no old slot may look current
        {
            for (SLOT& slot : slots)
            {
                slot.filling = 0;
            }
            filling = 1;
        }
    }

    // The value of element, or null when it has none.
    VALUE* Find(ELEMENT element)
    {
        SLOT* slot = SlotOf(element);
        return slot && slot->filling == filling ? &slot->value : nullptr;
    }

    // The value of element, made (value-initialised) when it has none. Only making one moves the others.
    VALUE& operator[](ELEMENT element)
    {
        SLOT* slot = SlotOf(element);
        if (slot && slot->filling == filling)
        {
            return slot->value;
        }
        if (2 * (count + 1) > slots.size())
        {
            Grow();
            slot = SlotOf(element);
        }
        *slot = SLOT{element, filling, VALUE()};
        ++count;
        return slot->value;
    }

private:
    struct SLOT
    {
        ELEMENT element = nullptr;
        uint32_t filling = 0; // the slot is in use when this is the table's current filling
        VALUE value = VALUE();
    };

    // The slot holding element, else the empty slot where it would go; null while the table has no storage.
    SLOT* SlotOf(ELEMENT element)
    {
        if (slots.empty())
        {
            return nullptr;
        }
        const size_t mask = slots.size() - 1;
        // Fibonacci hashing: the top bits of the product depend on every bit of the address.
        size_t at = size_t((uint64_t(reinterpret_cast<uintptr_t>(element)) * 0x9E3779B97F4A7C15ull) >> shift);
        while (slots[at].filling == filling && slots[at].element != element)
        {
            at = (at + 1) & mask;
        }
        return &slots[at];
    }

    // Doubles the storage (at least 64 slots) and moves the current entries over.
    void Grow()
    {
        std::vector<SLOT> old;
        old.swap(slots);
        slots.assign(old.empty() ? 64 : 2 * old.size(), SLOT());
        shift = 64;
        for (size_t size = slots.size(); size > 1; size /= 2)
        {
            --shift;
        }
        const uint32_t previous = filling;
        filling = 1;
        for (const SLOT& slot : old)
        {
            if (slot.filling == previous)
            {
                *SlotOf(slot.element) = SLOT{slot.element, filling, slot.value};
            }
        }
    }

    std::vector<SLOT> slots; // a power of two of them, at most half in use
    unsigned shift = 64;     // 64 - log2 of the number of slots
    size_t count = 0;        // entries of the current filling
    uint32_t filling = 1;
};
