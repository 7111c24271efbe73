/*
 * Keeps one list of interned names in two forms: a global pointer for each name and an ordered
 * array of the same handles. The list macro expands into parallel tables, so an index means the
 * same entry in each. The pointers are null until this file's static initialiser runs, and static
 * initialisers of other files may run earlier.
 */
#include "scene/records/name_constants.h"

#include <iterator>

#define INTERACTIVE_NAME_CONSTANT_DEFINE(name, text) NameHandle* name = nullptr;
INTERACTIVE_NAME_CONSTANTS(INTERACTIVE_NAME_CONSTANT_DEFINE)
#undef INTERACTIVE_NAME_CONSTANT_DEFINE

namespace {

NameHandle** const kSlots[] = {
#define INTERACTIVE_NAME_CONSTANT_SLOT(name, text) &name,
    INTERACTIVE_NAME_CONSTANTS(INTERACTIVE_NAME_CONSTANT_SLOT)
#undef INTERACTIVE_NAME_CONSTANT_SLOT
};
const char* const kTexts[] = {
#define INTERACTIVE_NAME_CONSTANT_TEXT(name, text) text,
    INTERACTIVE_NAME_CONSTANTS(INTERACTIVE_NAME_CONSTANT_TEXT)
#undef INTERACTIVE_NAME_CONSTANT_TEXT
};
static_assert(std::size(kSlots) == kInteractiveNameConstantCount);

NameHandle* g_in_order[kInteractiveNameConstantCount] = {};

// One initialiser for the whole list, so the constants are interned in list order.
struct InternedNameConstants {
    InternedNameConstants() {
        for (int i = 0; i < kInteractiveNameConstantCount; ++i)
            g_in_order[i] = *kSlots[i] = StringPool::instance().intern(kTexts[i]);
    }
    ~InternedNameConstants() {
        for (int i = 0; i < kInteractiveNameConstantCount; ++i) {
            // Both forms share one reference, so it is released once and the array entry is only
            // nulled.
            name_release_and_clear(*kSlots[i]);
            g_in_order[i] = nullptr;
        }
    }
};
const InternedNameConstants kInterned;

}  // namespace

NameHandle* const* interactive_name_constants() { return g_in_order; }
