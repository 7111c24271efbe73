#pragma once
// A row of four name slots, each owning one reference.
#include "script/binding/name_handle.h"

struct NameQuad {
    NameHandle* names[4];

    // Default-constructs the four slots, first to fourth.
    static NameQuad* init(NameQuad* quad) {
        for (NameHandle*& slot : quad->names) name_init_default(&slot);
        return quad;
    }
    // Releases the four slots from the fourth to the first, leaving each null.
    static void release(NameQuad* quad) {
        for (int i = 3; i >= 0; --i) name_release_and_clear(quad->names[i]);
    }
};
static_assert(sizeof(NameQuad) == 32);
