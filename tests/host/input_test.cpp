/*
 * Drives the host's input layer (DirectInput, pads, the plug-and-play list and the device library)
 * through the scripted state in host::testing, with no hardware involved. A test scripts a device
 * or a pad, calls the host function, and checks the returned code and data against the script.
 * That scripted state is shared by the tests, so the fixture clears it both before and after each
 * one.
 */
#include <gtest/gtest.h>

#include "host/input/device_library.h"
#include "host/input/directinput.h"
#include "host/input/wmi.h"
#include "host/input/xinput.h"
#include "host/testing/input_control.h"

namespace {

class HostInput : public ::testing::Test {
protected:
    void SetUp() override { host::testing::reset_input(); }
    void TearDown() override { host::testing::reset_input(); }
};

TEST_F(HostInput, DirectInputEnumeratesScriptedDevicesAndChecksTheVersion) {
    host::dinput::DirectInput* di = nullptr;
    // A version other than kVersion is refused and the out pointer stays null, so there is nothing
    // to release on this path.
    EXPECT_EQ(host::dinput::direct_input_create(0x0700, &di), host::kErrorFail);
    EXPECT_EQ(di, nullptr);
    auto dev = host::testing::add_device(host::dinput::kTypeJoystick, 0xABCD1234, 9);
    ASSERT_EQ(host::dinput::direct_input_create(host::dinput::kVersion, &di), host::kOk);
    int seen = 0;
    di->enum_devices([](const host::dinput::DeviceInstance& i, void* n) {
        EXPECT_EQ(i.product.data1, 0xABCD1234u);
        ++*static_cast<int*>(n);
        return true;
    }, &seen);
    EXPECT_EQ(seen, 1);
    host::dinput::Device* d = nullptr;
    ASSERT_EQ(di->create_device(dev->instance.instance, &d), host::kOk);
    // Scripted results are used up one per poll: the first poll reports lost input, and the second
    // finds the list empty and succeeds.
    dev->poll_results = {host::dinput::kErrorInputLost};
    EXPECT_EQ(d->poll(), host::dinput::kErrorInputLost);
    EXPECT_EQ(d->poll(), host::kOk);
    d->release();
    // The scripted device outlives the handle made from it, so its flag can still be read after
    // release().
    EXPECT_TRUE(dev->released);
    di->release();
}

TEST_F(HostInput, PadsAndPlugAndPlayList) {
    host::xinput::State st{};
    EXPECT_EQ(host::xinput::get_state(0, &st), host::xinput::kErrorDeviceNotConnected);
    // XInput has user slots 0 to 3, so index 7 checks that an out-of-range slot reports the same
    // code as an empty one.
    EXPECT_EQ(host::xinput::get_state(7, &st), host::xinput::kErrorDeviceNotConnected);
    host::testing::plug_pad(0, true);
    // This is the lowest 16-bit value and has no positive counterpart, so it shows that the stick
    // reading is passed on without clamping or negating.
    host::testing::pad(0).state.pad.thumb_lx = -32768;
    EXPECT_EQ(host::xinput::get_state(0, &st), host::xinput::kErrorSuccess);
    EXPECT_EQ(st.pad.thumb_lx, -32768);
    // With 25 entries and room for 20 per call, the batches are 20, then 5, and the third call has
    // nothing left and does not return kOk.
    for (int i = 0; i < 25; ++i) host::testing::add_pnp_device(u"ID");
    host::wmi::PnpEnumerator* e = nullptr;
    ASSERT_EQ(host::wmi::query_pnp_devices(&e), host::kOk);
    const char16_t* ids[20];
    uint32_t n = 0;
    EXPECT_EQ(e->next(10000, 20, ids, &n), host::kOk);
    EXPECT_EQ(n, 20u);
    e->next(10000, 20, ids, &n);
    EXPECT_EQ(n, 5u);
    EXPECT_NE(e->next(10000, 20, ids, &n), host::kOk);
    delete e;
}

TEST_F(HostInput, DeviceLibraryCallbacksFollowRegistration) {
    host::testing::set_platform_device(5, 0x77);
    uintptr_t object = 0;
    ASSERT_TRUE(host::devices::platform_device_for(5, &object));
    EXPECT_FALSE(host::devices::platform_device_for(6, &object));
    host::devices::DeviceHandle h = 0;
    ASSERT_EQ(host::devices::open(object, &h), host::kOk);
    int calls = 0;
    uint32_t token = host::devices::register_state_callback(h, [](void* c, int32_t) { ++*static_cast<int*>(c); }, &calls);
    host::testing::fire_state_callbacks(0x77, 0);
    // The second firing comes after the token is withdrawn, so the counter must stay at 1.
    host::devices::unregister_state_callback(h, token);
    host::testing::fire_state_callbacks(0x77, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(host::devices::query_interface(h), reinterpret_cast<void*>(0x77));
    host::devices::release(h);
    // A released handle no longer resolves to the object 0x77 and gives null.
    EXPECT_EQ(host::devices::query_interface(h), nullptr);
}

}  // namespace
