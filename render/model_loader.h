#pragma once
// The service that turns a model name into a model instance. The instance comes back at once;
// it reports through its load state whether it has loaded yet.
#include <cstdint>

#include "script/binding/name_handle.h"

class ModelInstance;

class ModelLoader {
public:
    virtual ~ModelLoader() = default;
    // `ticket` (of `ticket_size` bytes) travels with the request; `flag` marks panel parts.
    virtual ModelInstance* load(const NameArg& name, void* model_context, const uint8_t* ticket, int32_t ticket_size,
                                uint8_t fixed, bool flag) = 0;
};
