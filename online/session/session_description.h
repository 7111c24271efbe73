#pragma once
// The game's description of its online sessions, shared by the session state, the entry stream
// and the entry mirror.
#include <cstdint>

#include "script/binding/name_handle.h"

struct SessionDescription {
    virtual ~SessionDescription() = default;
    virtual int32_t recording_value() const = 0;
    virtual int32_t member_capacity() const = 0;  // at most 8
    virtual int32_t entries_per_member() const = 0;
    virtual NameHandle* session_name() const = 0;
};
