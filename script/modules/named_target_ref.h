#pragma once
// The base of script objects built from a target object and a name: it holds both and one word
// after them; subclasses add their own members. The name is released with the object.
#include <cstdint>

#include "script/binding/name_handle.h"

class NamedTargetRef {
public:
    // Takes over one reference of `name`.
    NamedTargetRef(void* target_object, NameHandle* name_handle) : target(target_object), name(name_handle) {}
    virtual ~NamedTargetRef() { name_release(name); }
    NamedTargetRef(const NamedTargetRef&) = delete;
    NamedTargetRef& operator=(const NamedTargetRef&) = delete;

    void* target;
    NameHandle* name;
    uint64_t word = 0;
};

// The same with two words after the name.
class NamedTargetRefEx {
public:
    NamedTargetRefEx(void* target_object, NameHandle* name_handle) : target(target_object), name(name_handle) {}
    virtual ~NamedTargetRefEx() { name_release(name); }
    NamedTargetRefEx(const NamedTargetRefEx&) = delete;
    NamedTargetRefEx& operator=(const NamedTargetRefEx&) = delete;

    void* target;
    NameHandle* name;
    uint64_t words[2] = {0, 0};
};

// The intermediate subclass that reading channels derive from.
class NamedTargetReader : public NamedTargetRef {
public:
    using NamedTargetRef::NamedTargetRef;
};
