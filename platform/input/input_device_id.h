#pragma once
// The 64-byte identity of an input device or of the user a device belongs to.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct InputDeviceId {
    uint8_t identifier[32];
    uint64_t value;
    uint64_t platform_handle;
    int32_t field_a;  // -1 for the window's own devices
    int32_t index;    // controllers: their index; keyboard and mouse: -1
    uint8_t kind;
    uint8_t padding[7];

    // Keyboard, mouse and the device-list template: both int32 fields -1, all else zero.
    static InputDeviceId with_kind(uint8_t kind) {
        InputDeviceId id;
        std::memset(&id, 0, sizeof id);
        id.field_a = -1;
        id.index = -1;
        id.kind = kind;
        return id;
    }
    // Same device: kind, both int32 fields, the value and the identifier bytes (not the handle).
    bool same_device(const InputDeviceId& o) const {
        return kind == o.kind && field_a == o.field_a && index == o.index && value == o.value &&
               std::memcmp(identifier, o.identifier, sizeof identifier) == 0;
    }
};
static_assert(sizeof(InputDeviceId) == 64 && offsetof(InputDeviceId, value) == 32 &&
              offsetof(InputDeviceId, platform_handle) == 40 && offsetof(InputDeviceId, field_a) == 48 &&
              offsetof(InputDeviceId, index) == 52 && offsetof(InputDeviceId, kind) == 56);

// Reports devices (or users' identities) appearing and disappearing. Implemented by the online
// services; the user file store and the device list poll it.
class DeviceChangeSource {
public:
    virtual ~DeviceChangeSource() = default;
    virtual void subscribe(const InputDeviceId& device_template, bool enable) = 0;
    virtual void start() = 0;
    virtual void advance(float dt) = 0;
    // True while a change was taken: the device and its new and old state words (bit 0: present).
    virtual bool next_change(InputDeviceId* id, uint32_t* new_state, uint32_t* old_state) = 0;
    virtual uintptr_t query(uintptr_t argument) = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
};
constexpr uint32_t kDevicePresentBit = 1;
