#pragma once
// The identity word of a class whose instances tell their class by their first word (a bound
// class's kFromInstance identity): that word of an instance made from the constant arguments
// `args` (none: a default-made one), read once per call from a probe made and destroyed in place.
#include <cstdint>
#include <new>

template <typename T, auto... args>
uintptr_t lua_instance_identity() {
    alignas(T) static unsigned char probe_block[sizeof(T)];
    T* probe = ::new (probe_block) T(args...);
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(probe);
    probe->~T();
    return identity;
}
