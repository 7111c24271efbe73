#include "online/platform/platform_users_object.h"

#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

void* PlatformUsersObject::operator new(size_t size) {
    void* memory = engine_heap().allocate(size, alignof(PlatformUsersObject));
    if (!memory) throw std::bad_alloc();
    return memory;
}

void PlatformUsersObject::operator delete(void* memory) { engine_heap().free(memory); }

PlatformUsersObject* PlatformUsersObject::create() {
    void* memory = engine_heap().allocate(sizeof(PlatformUsersObject), alignof(PlatformUsersObject));
    return memory ? new (memory) PlatformUsersObject : nullptr;
}

PlatformUsersObject* PlatformUsersObject::destroy(PlatformUsersObject* object, int32_t flags) {
    if (!object) return nullptr;
    object->~PlatformUsersObject();
    if (flags & 1) engine_heap().free(object);
    return object;
}
