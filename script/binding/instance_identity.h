#pragma once
// The identity word of a class whose instances tell their class by their first word (a bound
// class's kFromInstance identity): that word of an instance made from the constant arguments
// `args` (none: a default-made one), read once per call from a probe made and destroyed in place.
// A class whose default instance is costly (a large block of its own, which a process short of
// memory may not have) gives a constructor from InstanceIdentityProbe that makes an instance
// holding nothing, only good for its first word and its destruction; the probe is made with it.
#include <cstdint>
#include <new>
#include <type_traits>

struct InstanceIdentityProbe {};

template <typename T, auto... args>
uintptr_t lua_instance_identity() {
    alignas(T) static unsigned char probe_block[sizeof(T)];
    T* probe = nullptr;
    if constexpr (sizeof...(args) == 0 && std::is_constructible_v<T, InstanceIdentityProbe>)
        probe = ::new (probe_block) T(InstanceIdentityProbe{});
    else
        probe = ::new (probe_block) T(args...);
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(probe);
    probe->~T();
    return identity;
}
