#pragma once
// What the scene loader asks of the input system, found in the ServiceRegistry under
// `service_names::kInputService`: a device of a kind, and whether an input of it is down.
#include <cstdint>

namespace service_names {
inline constexpr const char* kInputService = "input";
}  // namespace service_names

class InputDevice;
// The query of one device: 32 zero bytes, two null words, two ints and a kind byte.
struct InputDeviceQuery {
    uint8_t zero[32];
    void* words[2];
    int32_t first;
    int32_t second;
    uint8_t kind;
};
struct InputService {
    virtual ~InputService() = default;
    virtual InputDevice* find_device(const InputDeviceQuery&) { return nullptr; }
    virtual bool is_pressed(InputDevice*, int32_t) { return false; }
};

