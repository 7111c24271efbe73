#pragma once
// The renderer's scene light as its script face needs it: a reference count whose first reference
// activates the light and whose last one destroys it once the release test agrees, a kind, a
// direction, a block of eight shader vectors, a resource slot and two names; and the list of
// lights (at most 128) the scene keeps.
#include <cstdint>
#include <cstring>

#include "script/binding/name_handle.h"

class LightBase {
public:
    static constexpr int32_t kNoResource = -1;
    virtual ~LightBase() {
        name_release(name);
        name_release(name_b);
    }
    virtual void activate() {}
    virtual bool release_test() { return true; }
    virtual void destroy() { delete this; }

    void add_ref() {
        if (refs++ == 0) activate();
    }
    void release() {
        if (--refs <= 0 && release_test()) destroy();
    }
    void set_direction(const float d[4]) { std::memcpy(direction, d, 16); }
    void set_resource(int32_t r) { resource = r; }

    int32_t refs = 0;
    int32_t kind = 0;
    int32_t resource = kNoResource;  // the resource slot; kNoResource when unused
    NameHandle* name = nullptr;
    NameHandle* name_b = nullptr;
    alignas(16) float direction[4] = {0, 0, 1, 0};
    float vectors[8][4] = {};
};

class LightList {
public:
    static constexpr int32_t kCapacity = 128;
    LightBase* lights[kCapacity] = {};
    int32_t count = 0;
    // The list's primary light: the first enabled one the scene picked, or null.
    LightBase* primary = nullptr;
    // The list holds a reference on each light it lists.
    bool add(LightBase* l) {
        if (!l || count >= kCapacity) return false;
        l->add_ref();
        lights[count++] = l;
        return true;
    }
    ~LightList() {
        for (int32_t i = 0; i < count; ++i) lights[i]->release();
    }
};
