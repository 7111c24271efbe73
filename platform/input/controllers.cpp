/*
 * Presents XInput pads and DirectInput joysticks as one set of float inputs, so that code reading
 * a controller need not know which kind it has. create_controller picks the kind by asking WMI
 * whether the product is an XInput device, and joysticks also get a button map chosen by product.
 * A poll clears the samples, reads the device, shapes the sticks with a radial dead zone and ends
 * in finish_poll, which publishes. Motor speeds travel the other way: they are stored when set and
 * reach the device during a later update.
 */
#include "platform/input/controllers.h"

#include <cmath>
#include <cstring>

#include "host/input/wmi.h"
#include "host/input/xinput.h"

// Each value has the product id in the high 16 bits and the vendor id in the low 16, as
// is_xinput_device composes them. product_map_for picks entries by position, so their order
// matters.
const uint32_t kKnownControllerProducts[6] = {0x0268054Cu, 0xC216046Du, 0x05C4054Cu,
                                              0x0011 << 16 | 0x0079u, 0x09CC054Cu, 0xC218046Du};

// Works on the stick's length rather than on each axis, so direction is kept. With dz 10, max 110
// and scale 0.01, the input (36, 48) has length 60, magnitude 0.5 and output (0.3, 0.4).
void apply_dead_zone(float x, float y, const DeadZone& zone, float* out_x, float* out_y) {
    double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    if (len <= zone.dz) {
        *out_x = *out_y = 0.0f;
        return;
    }
    double magnitude = ((len < zone.max ? len : zone.max) - zone.dz) * zone.scale;
    *out_x = static_cast<float>(x / len * magnitude);
    *out_y = static_cast<float>(y / len * magnitude);
}

// The position in a button table is the input's offset from kFaceLeft and the value is the
// device's button number: with kOther, the first input reads button 3. Unlisted products get
// kOther.
JoystickProductMap product_map_for(uint32_t product) {
    JoystickProductMap m;
    std::memset(&m, 0, sizeof m);
    for (int32_t& a : m.axes) a = -1;
    for (int32_t& u : m.unused) u = -1;
    static const int32_t kFirst[12] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 8, 9};
    static const int32_t kFifth[12] = {2, 0, 1, 3, 4, 5, 6, 7, 10, 11, 8, 9};
    static const int32_t kFourth[12] = {0, 2, 3, 1, 4, 6, 5, 7, 10, 11, 8, 9};
    static const int32_t kOther[12] = {3, 2, 1, 0, 4, 5, 6, 7, 10, 11, 8, 9};
    const int32_t* buttons = kOther;
    if (product == kKnownControllerProducts[0] || product == kKnownControllerProducts[2]) {
        buttons = kFirst;
        m.further_flag = 1;
    } else if (product == kKnownControllerProducts[4]) {
        buttons = kFifth;
    } else if (product == kKnownControllerProducts[3]) {
        buttons = kFourth;
        m.swap_right_axes = 1;
        m.scale_right = 1;
    }
    std::memcpy(m.buttons, buttons, sizeof m.buttons);
    return m;
}

namespace {

// Four hexadecimal digits after the tag, 0 when missing or malformed.
uint32_t hex_after(const char16_t* s, const char16_t* tag) {
    size_t tn = 0;
    while (tag[tn]) ++tn;
    for (const char16_t* p = s; *p; ++p) {
        // Lower-case text also matches an upper-case tag, but a lower-case tag would not match
        // upper-case text.
        size_t k = 0;
        while (k < tn && p[k] && (p[k] == tag[k] || (p[k] >= u'a' && p[k] - 32 == tag[k]))) ++k;
        if (k != tn) continue;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char16_t c = p[tn + i];
            int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
            // The terminator counts as a bad digit, so a short string ends here before anything
            // past its end is read.
            if (d < 0) return 0;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        return v;
    }
    return 0;
}

bool contains(const char16_t* s, const char16_t* marker) {
    for (const char16_t* p = s; *p; ++p) {
        size_t k = 0;
        while (marker[k] && p[k] == marker[k]) ++k;
        if (!marker[k]) return true;
    }
    return false;
}

}  // namespace

// Product ids from WMI are matched against DirectInput's packed form: VID_12AB with PID_34CD gives
// 0x34CD12AB. Only ids containing IG_, the mark of an XInput device, are considered. A failed
// query answers false, which sends the device down the joystick path.
bool is_xinput_device(uint32_t product) {
    host::wmi::PnpEnumerator* e = nullptr;
    if (host::wmi::query_pnp_devices(&e) != host::kOk || !e) return false;
    bool found = false;
    for (;;) {
        const char16_t* ids[20];
        uint32_t n = 0;
        if (e->next(10000, 20, ids, &n) != host::kOk || n == 0) break;
        for (uint32_t i = 0; i < n && !found; ++i) {
            if (!ids[i] || !contains(ids[i], u"IG_")) continue;
            uint32_t vid = hex_after(ids[i], u"VID_");
            uint32_t pid = hex_after(ids[i], u"PID_");
            if (((pid << 16) | vid) == product) found = true;
        }
        if (found) break;
    }
    delete e;
    return found;
}

void ControllerDevice::describe(InputDeviceId* out) const {
    *out = InputDeviceId::with_kind(kInputController);
    out->index = index;
}

namespace {

// A speed outside 0..1 (or NaN) would not fit the 16-bit motor field: it is held at the nearest end.
uint16_t motor_speed(float speed) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(speed > 0.0f)) return 0;
    if (speed >= 1.0f) return static_cast<uint16_t>(kMotorScale);
    return static_cast<uint16_t>(speed * kMotorScale);
}

}  // namespace

void ControllerDevice::set_motors(float low, float high) {
    motor_low = motor_speed(low);
    motor_high = motor_speed(high);
}

// Runs after the dead zone, so the lengths describe the shaped sticks. It must come last in a
// poll, since publish follows the final sample.
void ControllerDevice::finish_poll() {
    sampled[kLeftLength] = std::sqrt(sampled[kLeftX] * sampled[kLeftX] + sampled[kLeftY] * sampled[kLeftY]);
    sampled[kRightLength] = std::sqrt(sampled[kRightX] * sampled[kRightX] + sampled[kRightY] * sampled[kRightY]);
    publish();
}

void GamepadDevice::update(float) {
    std::memset(sampled, 0, sizeof(float) * kControllerInputCount);
    // A disconnected pad is queried only when probe is set, and one query uses the probe up.
    // Returning here leaves the samples zero and unpublished.
    if (!connected && !probe) return;
    host::xinput::State st;
    uint32_t r = host::xinput::get_state(static_cast<uint32_t>(index), &st);
    probe = 0;
    connected = r == host::xinput::kErrorSuccess;
    if (!connected) return;
    host::xinput::set_state(static_cast<uint32_t>(index), {motor_low.load(), motor_high.load()});
    const host::xinput::Gamepad& p = st.pad;
    apply_dead_zone(p.thumb_lx, p.thumb_ly, kPadLeftDeadZone, &sampled[kLeftX], &sampled[kLeftY]);
    apply_dead_zone(p.thumb_rx, p.thumb_ry, kPadRightDeadZone, &sampled[kRightX], &sampled[kRightY]);
    // Subtracting the threshold makes the value rise from zero instead of jumping once the trigger
    // passes it.
    auto trigger = [](uint8_t t) { return t > kTriggerThreshold ? (t - kTriggerThreshold) * kTriggerScale : 0.0f; };
    sampled[kTriggerLeft] = trigger(p.left_trigger);
    sampled[kTriggerRight] = trigger(p.right_trigger);
    const struct {
        uint16_t bit;
        int32_t input;
    } buttons[] = {{host::xinput::kX, kFaceLeft}, {host::xinput::kA, kFaceBottom}, {host::xinput::kB, kFaceRight},
                   {host::xinput::kY, kFaceTop}, {host::xinput::kLeftShoulder, kShoulderLeft},
                   {host::xinput::kRightShoulder, kShoulderRight}, {host::xinput::kLeftThumb, kStickClickLeft},
                   {host::xinput::kRightThumb, kStickClickRight}, {host::xinput::kBack, kBack},
                   {host::xinput::kStart, kStart}, {host::xinput::kDpadUp, kPadUp}, {host::xinput::kDpadRight, kPadRight},
                   {host::xinput::kDpadDown, kPadDown}, {host::xinput::kDpadLeft, kPadLeft}};
    for (const auto& b : buttons) sampled[b.input] = (p.buttons & b.bit) ? 1.0f : 0.0f;
    finish_poll();
}

// Returns null on failure, with the device already released. Data format and axis ranges are set
// before acquire because DirectInput refuses such changes on an acquired device.
JoystickDevice* JoystickDevice::open(host::dinput::DirectInput* dinput, const host::dinput::DeviceInstance& instance,
                                     host::WindowHandle window, const JoystickProductMap& map, int32_t index) {
    host::dinput::Device* device = nullptr;
    if (dinput->create_device(instance.instance, &device) != host::kOk || !device) return nullptr;
    bool ok = device->set_data_format(host::dinput::DataFormat::joystick2) == host::kOk;
    if (ok && device->set_cooperative_level(window, host::dinput::kCoopExclusive | host::dinput::kCoopForeground) ==
                  host::kErrorNotImplemented)
        ok = false;
    if (ok) {
        auto set_range = [](uint32_t axis, void* ctx) {
            return static_cast<host::dinput::Device*>(ctx)->set_axis_range(axis, -255, 255) == host::kOk;
        };
        ok = device->enum_axes(set_range, device) == host::kOk;
    }
    if (!ok) {
        device->release();
        return nullptr;
    }
    device->acquire();
    JoystickDevice* j = new JoystickDevice;
    j->map_ = map;
    j->index = index;
    j->device_ = device;
    // Force feedback is optional: without an effect the joystick still opens, and later uses check
    // for null.
    host::dinput::Effect* effect = nullptr;
    if (device->create_constant_force(&effect) == host::kOk && effect) {
        effect->start(0xFFFFFFFFu);
        j->effect_ = effect;
    }
    return j;
}

JoystickDevice::~JoystickDevice() {
    if (effect_) {
        effect_->stop();
        effect_->unload();
        effect_->release();
    }
    if (device_) {
        device_->unacquire();
        device_->release();
    }
}

void JoystickDevice::update(float dt) {
    std::memset(sampled, 0, sizeof(float) * kControllerInputCount);
    host::dinput::JoystickState st;
    std::memset(&st, 0, sizeof st);
    host::HResult r = device_->poll();
    if (host::failed(r)) {
        do {
            r = device_->acquire();
        } while (r == host::dinput::kErrorInputLost);
        // Denied access does not count as unplugged: the joystick stays connected and reports
        // neutral input until it can be read.
        access_denied = r == host::kErrorAccessDenied;
        if (effect_) effect_->start(0xFFFFFFFFu);
        if (host::failed(r) && !access_denied) {
            connected = 0;
            return;
        }
    }
    if (device_->get_joystick_state(&st) != host::kOk) {
        if (!access_denied) {
            connected = 0;
            return;
        }
        std::memset(&st, 0, sizeof st);
    }
    connected = 1;
    // DirectInput's y grows downwards, so it is negated to make up positive.
    apply_dead_zone(static_cast<float>(st.x), static_cast<float>(-st.y), kJoystickDeadZone, &sampled[kLeftX], &sampled[kLeftY]);
    float rx, ry;
    apply_dead_zone(static_cast<float>(st.z), static_cast<float>(-st.rz), kJoystickDeadZone, &rx, &ry);
    if (map_.scale_right) {
        rx *= kRightStickBoost;
        ry *= kRightStickBoost;
    }
    sampled[map_.swap_right_axes ? kRightY : kRightX] = rx;
    sampled[map_.swap_right_axes ? kRightX : kRightY] = ry;
    for (int k = 0; k < 12; ++k) {
        int32_t b = map_.buttons[k];
        sampled[kFaceLeft + k] = b >= 0 && b < 128 && (st.buttons[b] & 0x80) ? 1.0f : 0.0f;
    }
    uint32_t pov = st.pov[0] & 0xFFFF;
    // The hat reports hundredths of a degree clockwise from up, with 0xFFFF for centred. One
    // direction is set at a time: 4499 is up, 4500 is right. The zeroed state used when access is
    // denied would read as up, hence the second test.
    if (pov != 0xFFFF && !access_denied) {
        if (pov < 4500 || pov >= 31500) sampled[kPadUp] = 1.0f;
        else if (pov < 13500) sampled[kPadRight] = 1.0f;
        else if (pov < 22500) sampled[kPadDown] = 1.0f;
        else sampled[kPadLeft] = 1.0f;
    }
    rumble_timer_ -= dt;
    if (connected && rumble_timer_ <= 0.0f) {
        const uint16_t low = motor_low, high = motor_high;
        // The two motors collapse into one on-or-off force: any non-zero speed gives 10000. A
        // change sent starts the timer, and one arriving before it runs out is picked up by a
        // later poll.
        int32_t force = (low > high ? low : high) != 0 ? 10000 : 0;
        if (force != rumble_force_) {
            if (effect_) effect_->set_magnitude_and_start(force);
            rumble_timer_ = kRumbleInterval;
            rumble_force_ = force;
        }
    }
    finish_poll();
}

// The caller owns the device put in out. A null instance gives an XInput pad without a product
// check; false means the joystick could not be opened.
bool create_controller(host::dinput::DirectInput* dinput, const host::dinput::DeviceInstance* instance,
                       host::WindowHandle window, int32_t xinput_index, ControllerDevice** out, int32_t device_count) {
    *out = nullptr;
    if (!instance || is_xinput_device(instance->product.data1)) {
        *out = new GamepadDevice(xinput_index);
        return true;
    }
    JoystickProductMap map = product_map_for(instance->product.data1);
    *out = JoystickDevice::open(dinput, *instance, window, map, device_count + 4);
    return *out != nullptr;
}
