#include "script/binding/pointer_array.h"

#include <new>

void PointerArray::copy_construct(PointerArray* dest, const PointerArray& src) {
    dest->init(src.grow_step);
    if (!dest->assign(src)) throw std::bad_alloc();
}
