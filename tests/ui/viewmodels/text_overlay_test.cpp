// The text overlay: parents, styling and registration by options, sizes set only on change,
// removal keeping order, the capacity, clear, and the overlay's lock held before an entry's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/viewmodels/text_overlay.h"

namespace {

TEST(TextOverlay, ParentsOptionsAndSizes) {
    TextOverlay overlay;
    overlay.ensure_canvas();
    int parent = 0;
    TextBatchEntry under_parent, unregistered, absent, registered;
    overlay.add_entry(1, 2, "p", 20.0f, &parent, {1, 1}, &under_parent);
    EXPECT_EQ(under_parent.parent, &parent);
    EXPECT_EQ(under_parent.style, "");
    overlay.add_entry(1, 2, "f", 20.0f, nullptr, {0, 1}, &unregistered);
    overlay.add_entry(1, 2, "a", 20.0f, nullptr, {1, 0}, &absent);  // flag without presence
    EXPECT_EQ(overlay.count, 0);
    EXPECT_EQ(unregistered.style, TextOverlay::kDefaultStyle);
    EXPECT_EQ(unregistered.parent, overlay.panel);
    overlay.add_entry(5, 6, "r", 25.0f, nullptr, {1, 1}, &registered);
    ASSERT_EQ(overlay.count, 1);
    EXPECT_EQ(overlay.entries[0], &registered);
    EXPECT_EQ(registered.x, 5.0f);
    EXPECT_EQ(registered.y, 6.0f);
    EXPECT_EQ(registered.size_changes, 0u);  // 25 is the entry's size already
    overlay.add_entry(5, 6, "r", 30.0f, nullptr, {}, &registered);
    EXPECT_EQ(registered.size_changes, 1u);
    EXPECT_EQ(std::string(TextOverlay::kDefaultStyle).size(), 18u);
    overlay.remove_entry(&registered);
}

TEST(TextOverlay, RemoveKeepsOrderCapacityAndClear) {
    TextOverlay overlay;
    TextBatchEntry e[3];
    for (auto& x : e) overlay.add_entry(0, 0, "t", 25.0f, nullptr, {1, 1}, &x);
    overlay.remove_entry(&e[1]);
    ASSERT_EQ(overlay.count, 2);
    EXPECT_EQ(overlay.entries[0], &e[0]);
    EXPECT_EQ(overlay.entries[1], &e[2]);
    EXPECT_EQ(e[1].has_element, 0);
    TextBatchEntry stranger;
    stranger.create("s", nullptr);
    overlay.remove_entry(&stranger);  // not registered: destroyed, list unchanged
    EXPECT_EQ(stranger.has_element, 0);
    EXPECT_EQ(overlay.count, 2);

    while (overlay.count < TextOverlay::kCapacity) ASSERT_NE(overlay.create_entry(0, 0, "o", nullptr, 20.0f), nullptr);
    TextBatchEntry extra;
    overlay.add_entry(0, 0, "x", 21.0f, nullptr, {1, 1}, &extra);
    EXPECT_EQ(overlay.count, TextOverlay::kCapacity);
    EXPECT_EQ(overlay.refused, 1u);
    EXPECT_EQ(extra.font_size, 21.0f);  // still placed and sized
    EXPECT_EQ(overlay.create_entry(0, 0, "y", nullptr, 20.0f), nullptr);
    overlay.clear();  // frees the overlay's own entries, leaves the caller's
    EXPECT_EQ(overlay.count, 0);
    EXPECT_EQ(e[0].has_element, 0);
}

TEST(TextOverlay, OverlayLockIsHeldWhileTheEntryLockIsSought) {
    TextOverlay overlay;
    TextBatchEntry entry;
    entry.lock.lock();
    std::atomic<bool> done{false};
    std::thread placer([&] {
        overlay.add_entry(0, 0, "t", 30.0f, nullptr, {}, &entry);
        done = true;
    });
    // The placer blocks on the entry's lock while holding the overlay's.
    bool overlay_held = false;
    for (int i = 0; i < 200 && !overlay_held; ++i) {
        if (overlay.lock.try_lock()) {
            overlay.lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            overlay_held = true;
        }
    }
    EXPECT_TRUE(overlay_held);
    EXPECT_FALSE(done);
    entry.lock.unlock();
    placer.join();
    EXPECT_TRUE(done);
}

}  // namespace
