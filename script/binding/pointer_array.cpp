#include "script/binding/pointer_array.h"

#include "script/binding/fatal_error.h"

void PointerArray::copy_construct(PointerArray* dest, const PointerArray& src) {
    dest->init(src.grow_step);
    if (!dest->assign(src)) fatal_error("pointer array copy: out of memory");
}
