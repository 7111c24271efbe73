#pragma once
// The base of the script-bound objects that are saved as schema blobs: it hands out the blob the
// object was last loaded from.
#include "records/record_database.h"
#include "script/binding/script_bound_object.h"

class PersistedObjectBase : public ScriptBoundObject {
public:
    explicit PersistedObjectBase(void* complete_object) : ScriptBoundObject(complete_object) {}
    ~PersistedObjectBase() override = default;
    virtual ByteBuffer& saved_blob() = 0;
};

extern struct LuaBoundClass g_persisted_object_class;
