#pragma once
// Input devices: the common base, the event record, and the lock-free ring through which polled
// devices hand their changes from the polling thread to the frame thread.
#include <atomic>
#include <cstdint>

#include "host/thread/thread.h"
#include "platform/input/input_device_id.h"
#include "script/binding/dyn_array.h"
#include "script/binding/time_ids.h"

struct InputEvent {
    int64_t time;  // microseconds since the time base (keyboard: raw counter ticks)
    int32_t input;
    float value;
};
static_assert(sizeof(InputEvent) == 16);

enum InputDeviceKind : uint8_t {
    kInputMouse = 0,
    kInputKeyboard = 1,
    kInputController = 2,
    kInputOther = 3,
};

// Microseconds since the program's time base (script/binding/time_ids.h), the unit of device
// event times.
int64_t input_time_microseconds();

class InputDevice {
public:
    explicit InputDevice(int32_t inputs);
    virtual ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    virtual uint8_t kind() const = 0;
    virtual void update(float dt) { (void)dt; }
    virtual bool is_connected() { return true; }
    // Moves the published events and values into events and values.
    virtual void drain() {}
    virtual void release_all() {}
    virtual void after_release() {}
    virtual bool is_xinput() const { return false; }
    virtual void describe(InputDeviceId* out) const = 0;

    int32_t input_count() const { return inputs_; }
    const InputEvent& event(int32_t i) const { return events.as<InputEvent>(i); }

    DynArray16B events;
    float* values;
    uint8_t enabled = 1;

protected:
    int32_t inputs_;
};

// A single-producer, single-consumer ring of 64 events, each counter on its own 128-byte line.
struct alignas(128) InputEventRing {
    static constexpr int32_t kCapacity = 64;
    alignas(128) std::atomic<uint32_t> reserved{0};
    alignas(128) std::atomic<uint32_t> committed{0};
    alignas(128) std::atomic<uint32_t> read{0};
    alignas(128) int32_t capacity = kCapacity;
    InputEvent slots[kCapacity];
    std::atomic<uint32_t> dropped{0};  // events given up after the ring stayed full for 500 ms

    // Producer: waits up to 100 x 5 ms for room, then drops the event (counted).
    bool push(const InputEvent& e);
    // Consumer: appends up to `budget` committed events to out.
    int32_t take(DynArray16B& out, int32_t budget);
};

// A device polled on the input thread: it samples, publishes changes through its ring, and the
// frame thread drains them.
class PolledDevice : public InputDevice {
public:
    explicit PolledDevice(int32_t inputs);
    ~PolledDevice() override;
    void drain() override;
    // Pushes every input whose sampled value differs from the published one, then publishes.
    void publish();

    InputEventRing ring;
    host::Lock mutex{true};
    float* published;
    float* sampled;
};
