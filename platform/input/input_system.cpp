/*
 * Builds the list of input devices from the DirectInput enumeration, tops it up to four
 * controllers and polls it from a worker thread. InputSystem owns the devices: append takes each
 * one over, and the destructor deletes them after the thread has ended. Creation and polling
 * passes hold the same lock, so no pass sees a half-built list. Mice are sampled through
 * DirectInput in each pass, whereas keyboards are fed by window messages through the hub.
 */
#include "platform/input/input_system.h"

#include <cstring>
#include <new>

MouseDevice::~MouseDevice() {
    if (device_) {
        device_->unacquire();
        device_->release();
    }
}

// Samples cursor, wheel and buttons, then publishes them. When the device cannot be read, the pass
// ends without publishing and only tries to acquire the device again, so reading resumes in a
// later pass.
void MouseDevice::update(float) {
    std::memset(sampled, 0, sizeof(float) * 6);
    host::dinput::MouseState st;
    if (device_->get_mouse_state(&st) != host::kOk) {
        host::HResult r;
        // Repeats only while the answer is that input was lost; any other result, success or
        // failure, ends the loop.
        do {
            r = device_->acquire();
        } while (r == host::dinput::kErrorInputLost);
        return;
    }
    bool inside = false, active = false;
    host::Point screen;
    if (host::cursor_screen_position(&screen)) {
        host::Point client = screen;
        if (host::screen_to_client(window_, &client)) {
            sampled[0] = static_cast<float>(client.x);
            sampled[1] = static_cast<float>(client.y);
        }
        host::Rect r;
        if (host::window_rect(window_, &r))
            inside = screen.x >= r.left && screen.x <= r.right && screen.y >= r.top && screen.y <= r.bottom;
        host::WindowHandle fg = host::foreground_window();
        // Climbs the parent chain, so a game window embedded in another counts as active when an
        // ancestor is in the foreground.
        for (host::WindowHandle w = window_; w && !active; w = host::window_parent(w)) active = w == fg;
    }
    bool inactive = !(inside && active);
    sampled[2] = static_cast<float>(st.z);
    // The top bit of a DirectInput button byte means pressed. Buttons count only with the cursor
    // inside the active window, so clicks meant for other programs read as 0; position and wheel
    // are reported regardless.
    for (int b = 0; b < 3; ++b) sampled[3 + b] = (st.buttons[b] & 0x80) && !inactive ? 1.0f : 0.0f;
    publish();
}

// Takes ownership in either case: after false the device is already deleted and the caller must
// not touch it.
bool InputSystem::append(InputDevice* device) {
    if (count_ >= capacity_) {
        delete device;  // the list is full: the device is not kept
        return false;
    }
    devices_[count_++] = device;
    return true;
}

void InputSystem::create(InputSystem** out, host::WindowHandle window, WindowMessageHub* hub) {
    InputSystem* s = new InputSystem;
    *out = s;
    s->window_ = window;
    s->hub_ = hub;
    // Held until create returns, so the new thread's first pass waits for it in poll_once.
    host::ScopedLock lock(s->mutex_);
    if (host::dinput::direct_input_create(host::dinput::kVersion, &s->dinput_) != host::kOk) return;
    if (s->dinput_->enum_devices(&InputSystem::on_enum_device, s) != host::kOk) return;
    int32_t controllers = 0;
    // With one controller enumerated, the loop below adds up to three more, without a device
    // instance, and stops early if one cannot be made.
    for (int32_t i = 0; i < s->count_; ++i) controllers += s->devices_[i]->kind() == kInputController;
    while (controllers < 4) {
        ControllerDevice* pad = nullptr;
        if (!create_controller(s->dinput_, nullptr, window, s->count_xinput_pads(), &pad, s->count_) || !pad) break;
        if (!s->append(pad)) break;
        ++controllers;
    }
    // Set before the thread starts; poll_loop would otherwise read 0 and end at once.
    s->running_.store(1);
    s->thread_ = WorkerThread::start(&InputSystem::poll_loop, s, "InputPoll");
}

// Sorts one enumerated device into controller, mouse or keyboard. It returns true even for a
// device it skips, so one failure does not end the enumeration.
bool InputSystem::on_enum_device(const host::dinput::DeviceInstance& instance, void* system) {
    InputSystem* s = static_cast<InputSystem*>(system);
    int32_t p = s->count_xinput_pads();
    int32_t t = s->count_;
    uint32_t g = instance.product.data1;
    bool known = false;
    for (uint32_t k : kKnownControllerProducts) known = known || k == g;
    // The low byte carries the device type; the higher bits hold subtype and flags, which would
    // spoil the comparisons.
    uint32_t type = instance.type & 0xFF;
    if (known || type == host::dinput::kTypeJoystick || type == host::dinput::kTypeGamepad || is_xinput_device(g)) {
        ControllerDevice* c = nullptr;
        if (create_controller(s->dinput_, &instance, s->window_, p, &c, t) && c) s->append(c);
        return true;
    }
    if (type == host::dinput::kTypeMouse) {
        host::dinput::Device* d = nullptr;
        if (s->dinput_->create_device(instance.instance, &d) != host::kOk || !d) return true;
        // A mouse that takes no data format cannot be read: it is skipped like one that cannot be created.
        if (d->set_data_format(host::dinput::DataFormat::mouse8) != host::kOk) {
            d->release();
            return true;
        }
        if (d->set_cooperative_level(s->window_, host::dinput::kCoopNonExclusive | host::dinput::kCoopForeground) ==
            host::kErrorNotImplemented) {
            d->release();
            return true;
        }
        d->acquire();
        s->append(new MouseDevice(d, s->window_));
    } else if (type == host::dinput::kTypeKeyboard) {
        s->append(new KeyStateListener(s->hub_));
    }
    return true;
}

int32_t InputSystem::count_xinput_pads() const {
    int32_t n = 0;
    for (int32_t i = 0; i < count_; ++i) n += devices_[i]->kind() == kInputController && devices_[i]->is_xinput();
    return n;
}

void InputSystem::drain_all() {
    for (int32_t i = 0; i < count_; ++i) devices_[i]->drain();
}

void InputSystem::reset_all() {
    for (int32_t i = 0; i < count_; ++i) {
        devices_[i]->release_all();
        devices_[i]->after_release();
    }
}

void InputSystem::poll_once(float dt) {
    host::ScopedLock lock(mutex_);
    for (int32_t i = 0; i < count_; ++i) devices_[i]->update(dt);
}

void InputSystem::poll_loop(void* self) {
    InputSystem* s = static_cast<InputSystem*>(self);
    double previous = perf_clock_seconds();
    while (s->running_.load()) {
        double now = perf_clock_seconds();
        // A pass whose blocks the process cannot have (a script holding the address space) is
        // left out, as a device that cannot be read is; the next pass tries again.
        try {
            s->poll_once(static_cast<float>(now - previous));
        } catch (const std::bad_alloc&) {
        }
        // The pause between passes; a stop signals the event, so it is not waited out.
        s->wake_.wait(5);
        // Measured from the start of the pass, so the next dt covers both the work and the pause.
        previous = now;
    }
}

// The flag is cleared before the signal, so the woken thread finds 0 and leaves its loop instead
// of pausing again.
void InputSystem::stop() {
    running_.store(0);
    wake_.signal();
    WorkerThread::join_and_delete(thread_);
    thread_ = nullptr;
}

// The thread must end first because it updates the devices; the DirectInput interface goes last,
// after the devices created from it.
InputSystem::~InputSystem() {
    stop();
    for (int32_t i = 0; i < count_; ++i) delete devices_[i];
    if (dinput_) dinput_->release();
}
