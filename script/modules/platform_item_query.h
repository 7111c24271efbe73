#pragma once
// The platform item query: the items the platform reports for the signed-in user, listed into an
// array of item records (32 bytes of data, a value and the item's name). The online layer installs
// the source that lists them; without one the service counts as unavailable.
#include <cstdint>
#include <cstring>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

struct PlatformItemRecord {
    uint8_t data[32];
    uint32_t value;
    NameHandle* name;
};
static_assert(sizeof(PlatformItemRecord) == 48 && offsetof(PlatformItemRecord, name) == 40);

struct PlatformFlagRecord {
    uint8_t data[32];
    uint8_t flag;
};
static_assert(sizeof(PlatformFlagRecord) == 33);

struct PlatformItemQuery {
    static constexpr uint32_t kStatusOk = 0;
    static constexpr uint32_t kStatusUnavailable = 0x20004;

    // Appends one record per item (each name referenced); returns the status of the listing.
    using ItemSource = uint32_t (*)(const DynArray33& flags, DynArray48& items);
    static inline ItemSource g_source = nullptr;

    uint32_t status = kStatusUnavailable;

    // Releases every item name and empties the array.
    static void reset_items(DynArray48& items) {
        for (int32_t i = items.count - 1; i >= 0; --i) name_release_and_clear(items.as<PlatformItemRecord>(i).name);
        items.count = 0;
    }
    void run(const DynArray33& flags, DynArray48& items) {
        if (!g_source) {
            status = kStatusUnavailable;
            return;
        }
        reset_items(items);
        status = g_source(flags, items);
    }
};
