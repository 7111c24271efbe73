#pragma once
// The environment object that script classes receive: engine services found by well-known names.
// A name-keyed table of service pointers; a lookup compares the cached hash of an interned name,
// else the hash of at most 128 characters, then the text.
#include <cstdint>

#include "script/binding/name_handle.h"

struct LuaBoundClass;
extern LuaBoundClass g_service_environment_class;

class ServiceEnvironment {
public:
    static constexpr int32_t kCapacity = 32;
    static constexpr uint32_t kLookupChars = 128;

    ServiceEnvironment() = default;
    ~ServiceEnvironment();
    ServiceEnvironment(const ServiceEnvironment&) = delete;
    ServiceEnvironment& operator=(const ServiceEnvironment&) = delete;

    // Enters or replaces the service of the name; false when the table is full.
    bool set(const NameArg& name, void* service);
    // The service of the name, or null.
    void* find(const NameArg& name) const;
    int32_t count() const { return count_; }

private:
    struct Entry {
        NameHandle* name;
        int32_t hash;
        void* service;
    };
    int32_t index_of(const NameArg& name, int32_t hash) const;
    Entry entries_[kCapacity] = {};
    int32_t count_ = 0;
};
