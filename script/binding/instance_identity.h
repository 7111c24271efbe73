#pragma once
// The identity word of a class whose instances tell their class by their first word (a bound
// class's kFromInstance identity): that word of a default-made instance, read once per call from a
// probe made and destroyed in place.
#include <cstdint>
#include <new>

template <typename T>
uintptr_t lua_instance_identity() {
    alignas(T) static unsigned char probe_block[sizeof(T)];
    T* probe = ::new (probe_block) T();
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(probe);
    probe->~T();
    return identity;
}
