#pragma once
// Small containers the rig keeps: a list of objects it owns beside one shared, counted object.
#include <cstdint>

#include "script/binding/dyn_array.h"

// A counted object whose last release asks it whether it may be destroyed.
class RigSharedObject {
public:
    virtual ~RigSharedObject() = default;
    virtual bool release_check() { return true; }
    void add_ref() { ++references; }
    void release() {
        if (--references <= 0 && release_check()) delete this;
    }
    int32_t references = 0;
    int32_t state = 0;
};

class RigOwnedObject {
public:
    virtual ~RigOwnedObject() = default;
};

struct OwnerList {
    RigSharedObject* shared = nullptr;  // one reference held
    DynArray8 owned;                    // RigOwnedObject pointers

    OwnerList() { owned.init(-1); }
    ~OwnerList() {
        clear(*this);
        owned.release();
    }
    OwnerList(const OwnerList&) = delete;
    OwnerList& operator=(const OwnerList&) = delete;
    bool add(RigOwnedObject* object) { return owned.push(object); }

    // The shared object's state cleared, its reference released and forgotten; every owned
    // object deleted; count 0 (storage kept).
    static void clear(OwnerList& list) {
        if (list.shared) {
            list.shared->state = 0;
            list.shared->release();
            list.shared = nullptr;
        }
        for (int32_t i = 0; i < list.owned.count; ++i) delete list.owned.as<RigOwnedObject*>(i);
        list.owned.count = 0;
    }
};
