#pragma once
// Input-source identities for scripts, and the script face of the engine interface that finds
// input devices by identity or kind. An input source's identity is the device identity record
// of the input layer: 32 raw bytes, an owner id, a label (the text shown for remote sources), a
// number, a position and a kind, 4 meaning unset.
#include <cstdint>

#include "platform/input/input_device.h"
#include "platform/input/input_device_id.h"
#include "script/binding/lua_class.h"

using InputSourceId = InputDeviceId;
constexpr uint8_t kInputSourceUnset = 4;
constexpr uint8_t kInputSourceRemote = 2;

// The unset identity: zero bytes and owner, no label, number and position -1, kind 4.
extern const InputSourceId kNoInputSource;

inline const char* input_source_label(const InputSourceId& id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id.platform_handle));
}
// Equal sources: the same kind, number, position, owner and raw bytes; the label is ignored.
inline bool input_source_equal(const InputSourceId& a, const InputSourceId& b) { return a.same_device(b); }
// The text shown for a source (a null label reads as empty text).
void input_source_text(const InputSourceId& id, char* out, size_t capacity);

// The engine interface behind InputSourceApi.
class InputSourceApi {
public:
    virtual ~InputSourceApi() = default;
    virtual void set_value(float value) = 0;
    virtual InputDevice* device_by_id(const InputSourceId& id) = 0;
    virtual InputDevice* device_by_kind(uint8_t kind) = 0;
    virtual InputSourceId id_of_kind(uint8_t kind) = 0;
    virtual int32_t query_a() = 0;
    virtual int32_t query_b() = 0;
    virtual int32_t query_c() = 0;
    virtual void action_a() = 0;
    virtual void action_b() = 0;
};

extern LuaBoundClass g_input_source_id_class;
extern LuaBoundClass g_input_source_api_class;
