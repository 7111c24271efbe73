#pragma once
// One input binding of an interface node: the input source it listens to, the player it belongs
// to (-1: none) and the options it may steer. The owner object, when set, is told when the binding
// is dropped.
#include <cstdint>

#include "platform/input/input_device_id.h"

class UiBindingOwner {
public:
    virtual ~UiBindingOwner() = default;
    virtual void deactivate(bool flag) = 0;
};

struct UiInputBinding {
    int32_t frame_flag = 0;
    int32_t word_b = 8;
    void* reserved_pointer = nullptr;
    uint64_t reserved_field = 0;
    UiBindingOwner* owner = nullptr;  // not owned
    InputDeviceId input_source{};
    int32_t player_id = -1;
    int32_t word_c = 0;
    int32_t option_mask = -1;  // bit k - 1 for option k; -1 every option
    uint8_t flag_byte = 1;
    uint8_t input_enabled = 1;
};
