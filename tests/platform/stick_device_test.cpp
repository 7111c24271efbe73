// Stick history and gestures, and the device list over the scripted device library.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "host/testing/input_control.h"
#include "platform/input/device_list.h"
#include "platform/input/stick_history.h"

namespace {

// A stick position at the given compass angle (0 = up, 90 = right).
void at_angle(float degrees, float length, float* x, float* y) {
    *x = length * std::sin(degrees * static_cast<float>(M_PI) / 180.0f);
    *y = length * std::cos(degrees * static_cast<float>(M_PI) / 180.0f);
}

// Records the given angles on stick 0 and sets up gesture 0, a rising sweep from 0 to 90 degrees
// with tolerances of 20 and 15. Samples lie 10000 apart, well over the minimum interval of 1000.
// Angles 10, 45 and 85 thus get the times 1000000, 1010000 and 1020000. Each call to record needs
// the sample returned by the one before.
StickHistory sweep(std::initializer_list<float> angles, float length = 0.9f) {
    StickHistory h;
    h.min_interval = 1000;
    h.min_length = 0.2f;
    StickSample last{};
    int64_t t = 1000000;
    for (float a : angles) {
        float x, y;
        at_angle(a, length, &x, &y);
        last = h.record(0, last, x, y, t);
        t += 10000;
    }
    h.gestures[0] = {0.5f, 0.0f, 90.0f, 20.0f, 15.0f, 1};
    return h;
}

TEST(StickHistoryTest, AnglesAndDistances) {
    // The shorter way round counts: 350 and 10 differ by 340, which gives 360 - 340 = 20. The
    // result can therefore not exceed 180.
    EXPECT_NEAR(angular_distance(350, 10), 20, 1e-5);
    EXPECT_NEAR(angular_distance(10, 350), 20, 1e-5);
    EXPECT_NEAR(angular_distance(90, 270), 180, 1e-5);
    StickHistory h;
    StickSample s = h.record(0, StickSample{}, -1.0f, 0.0f, 5);
    EXPECT_NEAR(s.angle, 270.0f, 1e-4);  // left is 270, never negative
    s = h.record(0, s, 0.0f, 1.0f, 6);
    EXPECT_NEAR(s.angle, 0.0f, 1e-4);
}

TEST(StickHistoryTest, RecordingThresholdsAndRingSize) {
    StickHistory h;
    h.min_interval = 100;
    h.min_length = 0.5f;
    StickSample last{};
    last = h.record(0, last, 0.1f, 0.0f, 1000);  // first sample: interval elapsed since time 0
    EXPECT_EQ(h.stored(0), 1);
    last = h.record(0, last, 0.1f, 0.0f, 1050);  // at rest and too soon
    EXPECT_EQ(h.stored(0), 1);
    last = h.record(0, last, 0.9f, 0.0f, 1060);  // deflected: always stored
    EXPECT_EQ(h.stored(0), 2);
    // These samples are 1 apart, far below the interval of 100, but are stored because the stick
    // is deflected. With the two before them that makes 302, of which the newest 255 remain. Index
    // 0 is the oldest, at 2299 - 254 = 2045, and index 254 the newest.
    for (int i = 0; i < 300; ++i) last = h.record(0, last, 0.9f, 0.0f, 2000 + i);
    EXPECT_EQ(h.stored(0), 255);
    EXPECT_EQ(h.sample(0, 254).time, 2299);
    EXPECT_EQ(h.sample(0, 0).time, 2299 - 254);
}

TEST(StickHistoryTest, FeedPairsEventsOfOnePoll) {
    StickHistory h;
    // Each event holds a time, an axis and a value. Axes 0 and 1 are x and y of stick 0, and axis
    // 3 is x of stick 1. Both events at time 100 join into one sample, and the event on axis 7
    // adds nothing to either stick.
    InputEvent events[] = {{100, 0, 0.5f}, {100, 1, 0.5f}, {200, 0, 0.8f}, {200, 7, 1.0f}, {300, 3, -1.0f}};
    h.feed(events, 5);
    ASSERT_EQ(h.stored(0), 2);
    EXPECT_EQ(h.sample(0, 0).time, 100);
    EXPECT_FLOAT_EQ(h.sample(0, 0).y, 0.5f);
    EXPECT_EQ(h.sample(0, 1).time, 200);
    EXPECT_FLOAT_EQ(h.sample(0, 1).x, 0.8f);
    EXPECT_FLOAT_EQ(h.sample(0, 1).y, 0.5f);  // y from the latest stored sample
    ASSERT_EQ(h.stored(1), 1);
    EXPECT_FLOAT_EQ(h.sample(1, 0).x, -1.0f);
}

TEST(StickHistoryTest, GestureDetection) {
    // The gesture below runs from 0 to 90 with tolerances of 20 and 15. So 10 and 350 count as
    // near the start, 80 and 85 as near the end, and 40 and 45 as neither.
    struct Case {
        std::vector<float> angles;
        uint8_t increasing;
        bool detected;
    } cases[] = {
        {{10, 45, 85}, 1, true},
        {{10, 45, 85}, 0, false},  // the direction test at 45 ends the sweep
        {{10, 85}, 1, true},
        {{10, 85}, 0, true},       // the end test comes before the direction result applies
        {{45, 85}, 1, false},      // never near the start
        {{350, 40, 80}, 1, false}, // 350 -> 40 does not grow
    };
    for (const Case& c : cases) {
        StickHistory h;
        h.min_interval = 1000;
        StickSample last{};
        int64_t t = 1000000;
        for (float a : c.angles) {
            float x, y;
            at_angle(a, 0.9f, &x, &y);
            last = h.record(0, last, x, y, t);
            t += 10000;
        }
        h.gestures[3] = {0.5f, 0.0f, 90.0f, 20.0f, 15.0f, c.increasing};
        // t is already one step past the last sample, so three angles are judged at 1030000.
        EXPECT_EQ(h.detect_at(kStickLeft, 3, 1.0f, t), c.detected) << c.angles.size() << " " << int(c.increasing);
    }
    StickHistory h = sweep({10, 45, 85});
    EXPECT_TRUE(h.detect_at(kStickLeft, 0, 1.0f, 1100000));
    // The newest sample is from 1020000, which is 980000 before the time asked about.
    EXPECT_FALSE(h.detect_at(kStickLeft, 0, 0.05f, 2000000));  // outside the window
    EXPECT_FALSE(h.detect_at(kStickRight, 0, 1.0f, 1100000));
    EXPECT_FALSE(h.detect_at(3, 0, 1.0f, 1100000));
    // A length of 0.4 is above the history's minimum of 0.2 but below the 0.5 that the gesture
    // asks for.
    StickHistory weak = sweep({10, 45, 85}, 0.4f);  // never beyond the gesture's minimum length
    EXPECT_FALSE(weak.detect_at(kStickLeft, 0, 1.0f, 1100000));
}

// A change source driven by the test: it hands out queued changes in order, one per call, and
// returns false once the queue is empty. It notes the subscription and the start so that a test
// can check them.
class FakeSource : public DeviceChangeSource {
public:
    struct Change {
        InputDeviceId id;
        uint32_t now, before;
    };
    void subscribe(const InputDeviceId& t, bool) override { subscribed_kind = t.kind; }
    void start() override { started = true; }
    void advance(float) override {}
    bool next_change(InputDeviceId* id, uint32_t* now, uint32_t* before) override {
        if (changes->empty()) return false;
        *id = changes->front().id;
        *now = changes->front().now;
        *before = changes->front().before;
        changes->pop_front();
        return true;
    }
    uintptr_t query(uintptr_t a) override { return a + 1; }
    void stop() override {}
    void close() override {}
    // Points to the fixture's queue and has no initial value, so it must be set before next_change
    // is called.
    std::deque<Change>* changes;
    int subscribed_kind = -1;
    bool started = false;
};

// Builds an id whose handle, 100 + n, matches the ones registered in SetUp. Device 2 has handle
// 102 and therefore leads to the library object 0x5002.
InputDeviceId device_id(uint8_t n) {
    InputDeviceId id = InputDeviceId::with_kind(4);
    id.identifier[0] = n;
    id.platform_handle = 100 + n;
    return id;
}

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::testing::reset_input();
        // Nine devices are known to the library, one more than the list accepts, so the limit can
        // be tested.
        for (uint8_t n = 1; n <= 9; ++n) host::testing::set_platform_device(100 + n, 0x5000 + n);
        source_ = new FakeSource;
        // Set before the list is built, because constructing the list already subscribes to the
        // source and starts it.
        source_->changes = &changes_;
        list_ = new DeviceList(0, source_);
    }
    void TearDown() override {
        // The list goes first, while the scripted library that its devices came from still has its
        // state.
        delete list_;
        host::testing::reset_input();
    }
    void appear(uint8_t n) { changes_.push_back({device_id(n), 1, 0}); }
    void vanish(uint8_t n) { changes_.push_back({device_id(n), 0, 1}); }

    std::deque<FakeSource::Change> changes_;
    FakeSource* source_;
    DeviceList* list_;
};

TEST_F(DeviceListTest, AddsOnceStaysIdleUntilEnabled) {
    EXPECT_EQ(source_->subscribed_kind, 4);
    EXPECT_TRUE(source_->started);
    appear(1);
    appear(1);
    list_->update(0.1f);
    ASSERT_EQ(list_->count(), 1);
    EXPECT_EQ(list_->entry(0).status, 2);
    EXPECT_FALSE(list_->is_active(device_id(1)));
    list_->enable();
    auto* lib = host::testing::library_device_for_object(0x5001);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->activations, 1);
    EXPECT_EQ(lib->state_callbacks.size(), 1u);
    // Enabling activates the device, but the entry becomes active through this state callback;
    // without one its status stays 2, as the removal test shows.
    host::testing::fire_state_callbacks(0x5001, 0);
    EXPECT_TRUE(list_->is_active(device_id(1)));
    EXPECT_EQ(list_->device_interface(device_id(1)), reinterpret_cast<void*>(0x5001));
    // The fake source answers with its argument plus 1, so 5 shows that the query was passed on to
    // it.
    EXPECT_EQ(list_->source_query(4), 5u);
    host::testing::set_application_state(true, 1);  // the game went to the background
    list_->refresh();
    EXPECT_FALSE(list_->is_active(device_id(1)));
}

TEST_F(DeviceListTest, LossMakesIdleAndRefreshReactivates) {
    appear(2);
    list_->update(0);
    list_->enable();
    host::testing::fire_state_callbacks(0x5002, 0);
    ASSERT_TRUE(list_->is_active(device_id(2)));
    host::testing::fire_loss_callbacks(0x5002);
    EXPECT_FALSE(list_->is_active(device_id(2)));
    auto* lib = host::testing::library_device_for_object(0x5002);
    EXPECT_TRUE(lib->state_callbacks.empty());
    EXPECT_TRUE(lib->loss_callbacks.empty());
    // Activates the lost device a second time and registers its callbacks afresh. The count of one
    // loss callback shows that the old registration was not left beside the new one.
    list_->refresh();
    EXPECT_EQ(lib->activations, 2);
    EXPECT_EQ(lib->loss_callbacks.size(), 1u);
}

TEST_F(DeviceListTest, RemovalKeepsOrderAndCallbacksFollowTheirEntry) {
    appear(1);
    appear(2);
    appear(3);
    list_->update(0);
    list_->enable();
    vanish(1);
    // Removing the first entry moves the others down, so device 3 goes from place 2 to place 1. A
    // callback still tied to its old place would update the wrong entry.
    list_->update(0);
    ASSERT_EQ(list_->count(), 2);
    EXPECT_EQ(list_->entry(0).id.identifier[0], 2);
    EXPECT_EQ(list_->entry(1).id.identifier[0], 3);
    host::testing::fire_state_callbacks(0x5003, 1);  // reaches the moved entry, not its old place
    EXPECT_EQ(list_->entry(1).status, 1);
    EXPECT_EQ(list_->entry(0).status, 2);
    EXPECT_EQ(host::testing::library_device_for_object(0x5001), nullptr);  // released
}

TEST_F(DeviceListTest, EightDevicesAtMostAndFailedOpensAreNotKept) {
    for (uint8_t n = 1; n <= 9; ++n) appear(n);
    list_->update(0);
    EXPECT_EQ(list_->count(), 8);
    // Makes room first: with only seven entries left, device 9 can be turned away only by the
    // failed open and not by the limit of eight.
    vanish(8);
    list_->update(0);
    host::testing::set_device_open_result(host::kErrorFail);
    appear(9);
    list_->update(0);
    EXPECT_EQ(list_->count(), 7);
    // Matches the entry count, so the failed open left no device state behind.
    EXPECT_EQ(list_->live_states(), 7);
}

}  // namespace
