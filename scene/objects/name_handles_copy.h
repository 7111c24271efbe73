#pragma once
// Copying a range of name slots into another: the destination slots end up holding the source
// names, each with a reference of its own.
#include "script/binding/name_handle.h"

// Copies [first, last) into the slots from `destination` on and returns the end of the
// destination range. A slot that already holds the same name record is left as it is; otherwise
// its old name is released and the source name stored with a reference added (null copies as null).
inline NameHandle** name_handles_copy(NameHandle* const* first, NameHandle* const* last, NameHandle** destination) {
    for (; first != last; ++first, ++destination) {
        if (*destination == *first) continue;
        name_release_and_clear(*destination);
        *destination = name_add_ref(*first);
    }
    return destination;
}
