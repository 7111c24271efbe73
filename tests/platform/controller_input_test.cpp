// Polled devices: the event ring, pads and joysticks over scripted devices, the input system.
#include <gtest/gtest.h>

#include <cmath>

#include "host/testing/input_control.h"
#include "host/testing/window_control.h"
#include "platform/input/input_system.h"

namespace {

using host::testing::ScriptedDevice;

// Runs polled input devices against scripted hardware and checks what the frame side gets to see.
// In the device tests a sample goes through update or publish into a ring, drain moves it into the
// events and values, and the assertions read those after the drain. The scripted devices, windows
// and failure switches live outside the fixture, so it resets them both before and after each
// test. The later tests build a whole InputSystem and check which devices it lists, which it
// leaves out, and what its polling thread delivers to the draining thread.
class ControllerInput : public ::testing::Test {
protected:
    void SetUp() override {
        host::testing::reset_input();
        host::testing::reset_window();
    }
    void TearDown() override {
        host::testing::reset_input();
        host::testing::reset_window();
    }
};

// A bare polled device with six inputs and no hardware behind it. Tests push into its ring or fill
// its samples by hand, so only the shared ring, publish and drain logic is exercised.
class ProbeDevice : public PolledDevice {
public:
    ProbeDevice() : PolledDevice(6) {}
    uint8_t kind() const override { return kInputOther; }
    void describe(InputDeviceId* out) const override { *out = InputDeviceId::with_kind(3); }
};

TEST_F(ControllerInput, RingDeliversInOrderWithoutLossAcrossFrames) {
    ProbeDevice d;
    // The numbers below rest on this size: with room for 12 events, 20 pushed ones need two
    // drains.
    ASSERT_EQ(d.events.capacity, 12);
    // The ring must take all 20, more than one drain can hand over. The time carries the push
    // order, and i % 6 keeps the input index within the device's six inputs.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(d.ring.push({i, i % 6, static_cast<float>(i)}));
    d.drain();
    ASSERT_EQ(d.events.count, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.event(i).time, i);
    // A drain replaces the previous batch instead of adding to it: 20 - 12 leaves 8 events, with
    // times 12 to 19.
    d.drain();
    ASSERT_EQ(d.events.count, 8);
    EXPECT_EQ(d.event(0).time, 12);
    EXPECT_EQ(d.event(7).time, 19);
}

TEST_F(ControllerInput, PublishSendsChangesOnly) {
    ProbeDevice d;
    d.sampled[1] = 0.5f;
    // Input 1 goes from rest to 0.5, which is the one event expected from both publishes; the
    // untouched inputs send nothing.
    d.publish();
    d.sampled[1] = 0.5f;
    d.sampled[2] = NAN;  // comparisons with NaN count as equal
    d.publish();
    d.drain();
    ASSERT_EQ(d.events.count, 1);
    EXPECT_EQ(d.event(0).input, 1);
    EXPECT_EQ(d.values[1], 0.5f);
}

TEST_F(ControllerInput, DeadZoneTable) {
    // The dead zone works on the length of the stick vector, not on each axis. The length is
    // capped at 255, then the part beyond 40 is scaled by 255 - 40 = 215: 127.5 gives 87.5 / 215,
    // about 0.407. The corner (-255, -255) is about 360 long, so it is capped to length 1 and each
    // axis keeps 0.7071 of it.
    struct Case {
        float x, y, ox, oy;
    } cases[] = {
        {30, 0, 0, 0},                      // inside the dead zone
        {40, 0, 0, 0},                      // on its edge
        {255, 0, 1, 0},                     // full deflection
        {0, -400, 0, -1},                   // beyond the maximum: clamped
        {-255, -255, -0.70710678f, -0.70710678f},  // a corner is a full deflection
        {127.5f, 0, (127.5f - 40) / 215, 0},
    };
    for (const Case& c : cases) {
        float x, y;
        apply_dead_zone(c.x, c.y, kJoystickDeadZone, &x, &y);
        EXPECT_NEAR(x, c.ox, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.oy, 1e-5) << c.x << "," << c.y;
    }
    // The two squares of -32768 add up to 2147483648, one more than a signed 32-bit integer holds,
    // so the length has to be computed in a wider or floating type.
    float x, y;
    apply_dead_zone(-32768, -32768, kPadLeftDeadZone, &x, &y);  // no integer overflow at the corner
    EXPECT_NEAR(std::sqrt(x * x + y * y), 1.0f, 1e-5);
}

TEST_F(ControllerInput, PadButtonsTriggersAndProbing) {
    GamepadDevice pad(1);
    pad.update(0);
    EXPECT_FALSE(pad.is_connected());
    // Counted after the update that found the pad missing, so any further poll by the next update
    // would show.
    int polls = host::testing::pad(1).polls;
    pad.update(0);
    EXPECT_EQ(host::testing::pad(1).polls, polls);  // not polled again until asked
    host::testing::plug_pad(1, true);
    // The values sit on the limits: the left trigger at 30 and the right one a single step above
    // it, with the left stick pushed fully up.
    host::testing::pad(1).state.pad = {static_cast<uint16_t>(host::xinput::kA | host::xinput::kDpadLeft), 30, 31, 0, 32767, 0, 0};
    // Plugging the pad in is not enough; without a probe request it stays disconnected.
    pad.update(0);
    EXPECT_FALSE(pad.is_connected());
    pad.request_probe();
    // Set while the pad still counts as absent. The speeds must not be lost: they have to be among
    // the recorded vibrations once the update has found the pad.
    pad.set_motors(1.0f, 0.5f);
    pad.update(0);
    EXPECT_TRUE(pad.is_connected());
    pad.drain();
    EXPECT_EQ(pad.values[kFaceBottom], 1.0f);
    EXPECT_EQ(pad.values[kPadLeft], 1.0f);
    EXPECT_EQ(pad.values[kTriggerLeft], 0.0f);   // 30 is the threshold
    // The travel above the threshold is scaled to 0..1: (31 - 30) / (255 - 30) = 1 / 225.
    EXPECT_FLOAT_EQ(pad.values[kTriggerRight], 1.0f / 225);
    EXPECT_FLOAT_EQ(pad.values[kLeftY], 1.0f);
    EXPECT_FLOAT_EQ(pad.values[kLeftLength], 1.0f);
    ASSERT_FALSE(host::testing::pad(1).vibrations.empty());
    EXPECT_EQ(host::testing::pad(1).vibrations.back().left_speed, 65535);
    // Half of 65535 is 32767.5, and the fraction is dropped.
    EXPECT_EQ(host::testing::pad(1).vibrations.back().right_speed, 32767);
    InputDeviceId id;
    pad.describe(&id);
    EXPECT_EQ(id.kind, kInputController);
    EXPECT_EQ(id.index, 1);
    EXPECT_EQ(id.field_a, -1);
}

TEST_F(ControllerInput, MotorSpeedsRoundTowardZeroAndStayInRange) {
    GamepadDevice pad(0);
    // A speed is a share of 65535 with the fraction cut: 0.99999 gives about 65534.3 and so 65534.
    // NaN and out-of-range speeds have to be dealt with before the conversion, because C++ leaves
    // converting a float that does not fit the integer type undefined.
    const struct {
        float speed;
        uint16_t motor;
    } cases[] = {{0.0f, 0}, {1.0f, 65535}, {0.5f, 32767}, {0.99999f, 65534}, {2.5f, 65535}, {-0.5f, 0},
                 {std::nanf(""), 0}, {1e30f, 65535}};
    for (const auto& c : cases) {
        pad.set_motors(c.speed, 0.25f);
        EXPECT_EQ(pad.motor_low, c.motor) << c.speed;
        // 0.25 * 65535 = 16383.75, cut to 16383. It is checked in each round so that an extreme
        // low motor speed cannot spill into the high one.
        EXPECT_EQ(pad.motor_high, 16383);
    }
}

// Opens the scripted device the way a caller would. The joystick belongs to the returned pointer,
// but the DirectInput object handed back through di is the caller's to release; the tests do so
// after destroying the joystick.
std::unique_ptr<JoystickDevice> open_joystick(const std::shared_ptr<ScriptedDevice>& d, uint32_t product, host::dinput::DirectInput** di) {
    host::dinput::direct_input_create(host::dinput::kVersion, di);
    return std::unique_ptr<JoystickDevice>(JoystickDevice::open(*di, d->instance, 1, product_map_for(product), 4));
}

TEST_F(ControllerInput, JoystickHatButtonsAndAxes) {
    auto d = host::testing::add_device(host::dinput::kTypeJoystick, 0x1234ABCD, 1);
    host::dinput::DirectInput* di = nullptr;
    auto j = open_joystick(d, 0x1234ABCD, &di);
    ASSERT_TRUE(j);
    EXPECT_EQ(d->coop_flags, host::dinput::kCoopExclusive | host::dinput::kCoopForeground);
    // Opening sets one range for each axis. With 255 as the upper end, the -255 put into y further
    // down is a full deflection.
    EXPECT_EQ(d->ranges.size(), d->axes.size());
    EXPECT_EQ(d->ranges[0].second, 255);
    // Hat angles are hundredths of a degree, clockwise from up. Each direction owns the 90 degrees
    // centred on it, with the lower bound included: 4499 is still up, 4500 is already right, and
    // 31500 wraps round to up. A low word of 0xFFFF means centred whatever the high word holds,
    // hence 0x1234FFFF.
    struct Hat {
        uint32_t pov;
        int32_t input;
    } hats[] = {{0, kPadUp}, {4499, kPadUp}, {4500, kPadRight}, {13499, kPadRight}, {13500, kPadDown},
                {22500, kPadLeft}, {31499, kPadLeft}, {31500, kPadUp}, {0xFFFF, -1}, {0x1234FFFF, -1}};
    for (const Hat& h : hats) {
        {
            // Held only while the scripted state is edited; the block ends before update, so the
            // device is not read with the lock still taken.
            host::testing::InputLock lock;
            d->joystick = {};
            d->joystick.pov[0] = h.pov;
        }
        j->update(0.01f);
        j->drain();
        // All four directions are checked, so the one pressed in the previous round must have been
        // let go. The loop needs their input numbers to be consecutive, from kPadUp to kPadLeft.
        for (int in = kPadUp; in <= kPadLeft; ++in) EXPECT_EQ(j->values[in], in == h.input ? 1.0f : 0.0f) << h.pov;
    }
    {
        host::testing::InputLock lock;
        d->joystick = {};
        d->joystick.y = -255;        // up on the stick is -y
        d->joystick.buttons[3] = 0x80;  // an unknown product: button 3 is the left face button
        d->joystick.buttons[8] = 0x80;  // back
    }
    j->update(0.01f);
    j->drain();
    EXPECT_FLOAT_EQ(j->values[kLeftY], 1.0f);
    EXPECT_EQ(j->values[kFaceLeft], 1.0f);
    EXPECT_EQ(j->values[kBack], 1.0f);
    // Destroying the joystick has to unload its effect and release the device. The test's own
    // shared pointer keeps the scripted device alive, so the flags can still be read.
    j.reset();
    EXPECT_TRUE(d->effect_unloaded);
    EXPECT_TRUE(d->released);
    di->release();
}

TEST_F(ControllerInput, JoystickReacquiresAfterLossAndRumbleIsThrottled) {
    auto d = host::testing::add_device(host::dinput::kTypeJoystick, 0x1111, 2);
    host::dinput::DirectInput* di = nullptr;
    auto j = open_joystick(d, 0x1111, &di);
    ASSERT_TRUE(j && j->has_rumble());
    j->update(0.01f);
    EXPECT_TRUE(j->is_connected());
    {
        host::testing::InputLock lock;
        // The loss is followed by two more losses on acquiring and then a plain failure, so this
        // update ends without the device and must report it as disconnected.
        d->poll_results = {host::dinput::kErrorInputLost};
        d->acquire_results = {host::dinput::kErrorInputLost, host::dinput::kErrorInputLost, host::kErrorFail};
    }
    j->update(0.01f);
    EXPECT_FALSE(j->is_connected());
    j->update(0.01f);  // acquisition works again
    EXPECT_TRUE(j->is_connected());
    {
        host::testing::InputLock lock;
        d->poll_results = {host::dinput::kErrorInputLost};
        // A denied acquisition is no loss: unlike the failure above, it must not turn the joystick
        // into a disconnected one.
        d->acquire_results = {host::kErrorAccessDenied};
        d->state_result = host::kErrorAccessDenied;
        d->joystick.buttons[0] = 0x80;
    }
    j->update(0.01f);
    EXPECT_TRUE(j->is_connected());  // held elsewhere: connected, at rest
    j->drain();
    EXPECT_EQ(j->values[kFaceLeft + 3], 0.0f);
    {
        host::testing::InputLock lock;
        d->state_result = host::kOk;
        // Drops what earlier updates sent, so the list compared below starts with the next change.
        d->magnitudes.clear();
    }
    // Full speed is sent as 10000 by the first update. The stop comes 10 ms later and is held
    // back; the next update makes it 60 ms, so 0 goes out. The last update sends nothing because
    // the speed has not changed. That leaves exactly 10000 and 0.
    j->set_motors(1, 0);
    j->update(0.01f);
    j->set_motors(0, 0);
    j->update(0.01f);  // within 50 ms: no change sent
    j->update(0.05f);
    j->update(0.05f);
    EXPECT_EQ(d->magnitudes, (std::vector<int32_t>{10000, 0}));
    j.reset();
    di->release();
}

TEST_F(ControllerInput, XinputPadsAreRecognisedFromTheDeviceList) {
    // The IG_ part of the id marks a pad served by XInput, and this entry has none. A product
    // number holds the vendor in its low word and the product in its high word, so this device is
    // 0x56781234 and the next one 0x028E045E.
    host::testing::add_pnp_device(u"USB\\VID_1234&PID_5678\\6&1");
    host::testing::add_pnp_device(u"HID\\VID_045E&PID_028E&IG_00\\7&2");
    EXPECT_TRUE(is_xinput_device(0x028E045E));
    EXPECT_FALSE(is_xinput_device(0x56781234));  // listed, but not an XInput pad
    // With the query failing, the same pad is no longer recognised, so the earlier answer must not
    // be reused.
    host::testing::set_pnp_query_fails(true);
    EXPECT_FALSE(is_xinput_device(0x028E045E));
}

TEST_F(ControllerInput, SystemFillsUpToFourPadsAndSplitsXinputFromJoysticks) {
    host::testing::add_window(1, 0, {0, 0, 800, 600}, {8, 30});
    host::testing::add_device(host::dinput::kTypeKeyboard, 0, 1);
    host::testing::add_device(host::dinput::kTypeMouse, 0, 2);
    host::testing::add_pnp_device(u"HID\\VID_045E&PID_028E&IG_00");
    host::testing::add_device(host::dinput::kTypeGamepad, 0x028E045E, 3);  // served by XInput
    host::testing::add_device(host::dinput::kTypeGamepad, 0x028E045E, 4);
    host::testing::add_device(host::dinput::kTypeJoystick, 0x00010002, 5);  // a plain joystick
    WindowMessageHub hub;
    InputSystem* system = nullptr;
    InputSystem::create(&system, 1, &hub);
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->polling());
    int pads = 0, joysticks = 0, keyboards = 0, mice = 0;
    std::vector<int32_t> pad_indices;
    int32_t joystick_index = -1;
    for (int i = 0; i < system->device_count(); ++i) {
        InputDevice* d = system->device(i);
        if (d->kind() == kInputController) {
            // The kind makes this cast valid: XInput pads and plain joysticks both report
            // kInputController and share this base, and is_xinput tells them apart.
            auto* c = static_cast<ControllerDevice*>(d);
            if (d->is_xinput()) {
                ++pads;
                pad_indices.push_back(c->controller_index());
            } else {
                ++joysticks;
                joystick_index = c->controller_index();
            }
        }
        keyboards += d->kind() == kInputKeyboard;
        mice += d->kind() == kInputMouse;
    }
    EXPECT_EQ(keyboards, 1);
    EXPECT_EQ(mice, 1);
    EXPECT_EQ(joysticks, 1);
    EXPECT_EQ(pads, 3);  // two XInput pads enumerated, one more to make four controllers
    // Pads are numbered from 0 among themselves; the joystick takes none of their numbers.
    EXPECT_EQ(pad_indices, (std::vector<int32_t>{0, 1, 2}));
    // The keyboard, the mouse and two pads come before it, so its position is 4 and its index 8.
    // The added 4 keeps joysticks clear of the pad indices 0 to 3.
    EXPECT_EQ(joystick_index, 4 + 4);  // its list position plus 4
    delete system;
}

TEST_F(ControllerInput, EmptySystemWithoutDevicesStillHasFourPads) {
    InputSystem* system = nullptr;
    // A null hub is accepted. With nothing enumerated, the four controller places are all filled
    // with pads.
    InputSystem::create(&system, 1, nullptr);
    ASSERT_EQ(system->device_count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<ControllerDevice*>(system->device(i))->controller_index(), i);
    delete system;
    // Without DirectInput, create still hands back a system, but an empty one: not even the four
    // pads are added, and no polling runs.
    host::testing::set_direct_input_fails(true);
    InputSystem::create(&system, 1, nullptr);
    EXPECT_EQ(system->device_count(), 0);
    EXPECT_FALSE(system->polling());
    delete system;
}

TEST_F(ControllerInput, MouseWithoutDataFormatOrWithUnsupportedCooperationIsSkipped) {
    struct Case {
        host::HResult format, coop;
        int mice;
    } cases[] = {{host::kOk, host::kOk, 1},
                 {host::kErrorFail, host::kOk, 0},
                 {host::kOk, host::kErrorNotImplemented, 0},
                 {host::kOk, host::kErrorFail, 1}};  // other cooperation failures are ignored
    for (const Case& c : cases) {
        // Each round needs a clean device list, or the mouse of the round before would be counted
        // too.
        host::testing::reset_input();
        auto d = host::testing::add_device(host::dinput::kTypeMouse, 0, 1);
        d->format_result = c.format;
        d->coop_result = c.coop;
        InputSystem* system = nullptr;
        InputSystem::create(&system, 1, nullptr);
        int mice = 0;
        for (int i = 0; i < system->device_count(); ++i) mice += system->device(i)->kind() == kInputMouse;
        EXPECT_EQ(mice, c.mice) << std::hex << c.format << " " << c.coop;
        delete system;
        // A mouse that was opened and then turned down must still be released, although it never
        // shows up in the system's list.
        if (c.mice == 0) {
            EXPECT_TRUE(d->released);
        }
    }
}

TEST_F(ControllerInput, MouseButtonsOnlyInsideTheActiveWindow) {
    auto d = host::testing::add_device(host::dinput::kTypeMouse, 0, 1);
    host::testing::add_window(7, 0, {100, 100, 500, 400}, {108, 130});
    // The mouse is tied to this child window, whose client area starts at (110, 140); its parent
    // is the window made active below.
    host::testing::add_window(3, 7, {110, 140, 490, 390}, {110, 140});
    host::dinput::DirectInput* di = nullptr;
    host::dinput::direct_input_create(host::dinput::kVersion, &di);
    host::dinput::Device* dev = nullptr;
    di->create_device(d->instance.instance, &dev);
    MouseDevice mouse(dev, 3);
    d->mouse.buttons[0] = 0x80;
    d->mouse.z = 120;
    host::testing::set_cursor(200, 200);
    host::testing::set_foreground_window(7);  // the parent is active
    mouse.update(0);
    mouse.drain();
    // Positions are relative to the child's client area: 200 - 110 = 90 and 200 - 140 = 60. The
    // wheel value is passed on as it is.
    EXPECT_EQ(mouse.values[0], 90.0f);
    EXPECT_EQ(mouse.values[1], 60.0f);
    EXPECT_EQ(mouse.values[2], 120.0f);
    EXPECT_EQ(mouse.values[3], 1.0f);
    // The scripted button stays down from here on; it has to read as released because an unrelated
    // window is now active.
    host::testing::set_foreground_window(99);
    mouse.update(0);
    mouse.drain();
    EXPECT_EQ(mouse.values[3], 0.0f);
    // The parent is made active again first, so that only the pointer's position can account for
    // the released button.
    host::testing::set_foreground_window(7);
    host::testing::set_cursor(600, 200);  // outside the window
    mouse.update(0);
    mouse.drain();
    EXPECT_EQ(mouse.values[3], 0.0f);
    EXPECT_EQ(mouse.values[0], 490.0f);  // x still follows the pointer
    di->release();
}

// The polling thread samples the devices about every 5 ms while the frame thread drains them and
// reads their values, as the engine's input step does each frame.
TEST_F(ControllerInput, PollingThreadFeedsTheFrameThreadsReads) {
    host::testing::plug_pad(0, true);
    // Filled in before create starts the polling thread, so no lock is taken here.
    host::testing::pad(0).state.pad = {static_cast<uint16_t>(host::xinput::kA), 0, 0, 0, 0, 0, 0};
    InputSystem* system = nullptr;
    InputSystem::create(&system, 1, nullptr);
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->polling());
    GamepadDevice* pad = nullptr;
    for (int i = 0; i < system->device_count(); ++i)
        if (system->device(i)->kind() == kInputController && system->device(i)->is_xinput() &&
            static_cast<ControllerDevice*>(system->device(i))->controller_index() == 0)
            pad = static_cast<GamepadDevice*>(system->device(i));
    ASSERT_NE(pad, nullptr);
    // Asks for the pad to be looked at, so the wait below does not depend on it having been
    // noticed at start-up.
    pad->request_probe();
    float pressed = 0.0f;
    int drains = 0;
    // Ends as soon as the press arrives. The limit of 5000 rounds, each sleeping 1 ms, turns a
    // press that never comes into a failure instead of a hang.
    for (; drains < 5000 && pressed != 1.0f; ++drains) {
        system->drain_all();
        pressed = pad->values[kFaceBottom];
        // The result is not needed; the call reads the connection state while the polling thread
        // may be updating it.
        for (int i = 0; i < system->device_count(); ++i) (void)system->device(i)->is_connected();
        host::sleep_ms(1);
    }
    EXPECT_EQ(pressed, 1.0f) << "after " << drains << " drains";
    // Draining goes on while the thread keeps polling, until the system stops it.
    for (int i = 0; i < 50; ++i) {
        // Fifty rounds of 1 ms span several polls. The button is never let go, so the value must
        // still be 1 afterwards.
        system->drain_all();
        host::sleep_ms(1);
    }
    EXPECT_EQ(pad->values[kFaceBottom], 1.0f);
    delete system;
}

}  // namespace
