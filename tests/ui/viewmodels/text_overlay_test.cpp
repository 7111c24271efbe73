// The text overlay: parents, styling and registration by options, sizes set only on change,
// removal keeping order, the capacity, clear, and the overlay's lock held before an entry's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "objects/core/fw_core.h"
#include "objects/ui/fw_canvas.h"
#include "objects/ui/icon_text.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"
#include "ui/viewmodels/text_overlay.h"

// Runs a text overlay first without the framework, then with the framework started, and last from
// Lua. Entries reach it in two ways: add_entry places one the caller owns, and create_entry makes
// one the overlay owns. The tests then read the overlay's public count, entries and canvas to see
// which were registered, in what order and with what elements. Registered stack entries are
// removed or cleared before they go out of scope, since the overlay keeps plain pointers to them.
extern LuaBoundClass g_text_batch_entry_class;

namespace {

TEST(TextOverlay, ParentsOptionsAndSizes) {
    TextOverlay overlay;
    overlay.ensure_canvas();
    int parent = 0;
    TextBatchEntry under_parent, unregistered, absent, registered;
    // The options {1, 1} would register an entry on the overlay's own panel. With a parent of its
    // own it is not registered, so the count below is still 0, and its style stays empty instead
    // of taking the default.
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
    // Placing the same entry again with 30 differs from the stored 25, so one size change is
    // counted, where the first placement counted none.
    overlay.add_entry(5, 6, "r", 30.0f, nullptr, {}, &registered);
    EXPECT_EQ(registered.size_changes, 1u);
    EXPECT_EQ(std::string(TextOverlay::kDefaultStyle).size(), 18u);
    // The entries are declared after the overlay and so are destroyed before it. Removing the
    // registered one keeps the list from pointing at a dead object.
    overlay.remove_entry(&registered);
}

TEST(TextOverlay, RemoveKeepsOrderCapacityAndClear) {
    TextOverlay overlay;
    TextBatchEntry e[3];
    for (auto& x : e) overlay.add_entry(0, 0, "t", 25.0f, nullptr, {1, 1}, &x);
    // Taking out the middle of three closes the gap: e[2] moves from slot 2 to slot 1 and e[0]
    // stays where it was.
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
    // Read before the create_entry call below, so the 1 is the refusal of add_entry alone.
    EXPECT_EQ(overlay.refused, 1u);
    EXPECT_EQ(extra.font_size, 21.0f);  // still placed and sized
    // A full overlay answers its two calls differently: add_entry still places the caller's entry,
    // while create_entry makes nothing and returns null.
    EXPECT_EQ(overlay.create_entry(0, 0, "y", nullptr, 20.0f), nullptr);
    overlay.clear();  // frees the overlay's own entries, leaves the caller's
    EXPECT_EQ(overlay.count, 0);
    EXPECT_EQ(e[0].has_element, 0);
}

// This thread holds the entry's lock, so add_entry on the other thread must stop when it reaches
// that lock. If the overlay's lock is then found taken, it was taken first, which is the order
// that all code using both locks has to follow to avoid a deadlock.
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
    // The placer may not have run yet, so the lock is polled up to 200 times with a 1 ms sleep
    // between. A successful try_lock is undone at once, or the placer could never take the
    // overlay's lock.
    for (int i = 0; i < 200 && !overlay_held; ++i) {
        if (overlay.lock.try_lock()) {
            overlay.lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            overlay_held = true;
        }
    }
    EXPECT_TRUE(overlay_held);
    // Meaningful only while the entry's lock is still held here, so it has to come before the
    // unlock.
    EXPECT_FALSE(done);
    // The unlock must precede the join; the other way round, both threads would wait forever.
    entry.lock.unlock();
    placer.join();
    EXPECT_TRUE(done);
}

// A heap that knows which of the blocks it handed out are still live.
class TrackingHeap : public Heap {
public:
    // Installs itself as the engine's heap for its own lifetime and puts the previous one back
    // when destroyed, so such heaps must be destroyed in the reverse order of their creation.
    TrackingHeap() : previous_(engine_context().heap) { engine_context().heap = this; }
    ~TrackingHeap() override { engine_context().heap = previous_; }
    void* allocate(size_t size, size_t alignment) override {
        void* b = Heap::allocate(size, alignment);
        if (b) live_.insert(b);
        return b;
    }
    void free(void* block) override {
        // A block handed out before this heap was installed is not in the set; erasing it changes
        // nothing, and the block still goes on to the base heap.
        live_.erase(block);
        Heap::free(block);
    }
    size_t live() const { return live_.size(); }

private:
    Heap* previous_;
    std::set<void*> live_;
};

// Entries the overlay makes are its own: removing one frees it, as clearing does.
TEST(TextOverlay, OwnEntriesAreFreedWhenRemoved) {
    TextOverlay overlay;
    // Declared after the overlay, so it is destroyed first. The clear at the end therefore has to
    // free the overlay's entries while this heap is still the installed one.
    TrackingHeap heap;
    TextBatchEntry* made[3];
    for (auto*& m : made) ASSERT_NE(m = overlay.create_entry(0, 0, "o", nullptr, 20.0f), nullptr);
    // One block for each created entry; the counts below rely on this ratio.
    EXPECT_EQ(heap.live(), 3u);
    overlay.remove_entry(made[1]);
    EXPECT_EQ(heap.live(), 2u);
    ASSERT_EQ(overlay.count, 2);
    EXPECT_EQ(overlay.entries[1], made[2]);
    TextBatchEntry mine;  // the caller's: removed, not freed
    overlay.add_entry(0, 0, "m", 20.0f, nullptr, {1, 1}, &mine);
    overlay.remove_entry(&mine);
    // Still the blocks of made[0] and made[2]: removing the caller's entry frees nothing.
    EXPECT_EQ(heap.live(), 2u);
    overlay.clear();
    EXPECT_EQ(heap.live(), 0u);
}

// While the framework runs, the canvas is a framework panel shown by its host at 1920 x 1080, and
// texts placed on the overlay's canvas show through text elements of that panel.
class FrameworkTextOverlay : public testing::Test {
protected:
    void SetUp() override { fw_framework_start(nullptr); }
};

TEST_F(FrameworkTextOverlay, CanvasIsAFrameworkPanelWithItsHost) {
    TextOverlay overlay;
    overlay.ensure_canvas();
    ASSERT_NE(overlay.canvas, nullptr);
    EXPECT_EQ(overlay.panel, overlay.canvas.get());
    FwCanvas* panel = overlay.canvas->panel;
    FwCanvasHost* host = overlay.canvas->host;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->root, panel);
    EXPECT_EQ(host->width, 1920);
    EXPECT_EQ(host->height, 1080);
    EXPECT_EQ(host->option, 16);
    EXPECT_EQ(host->layouts, 1u);

    TextBatchEntry shown, elsewhere;
    // An int will do as a parent, since the tests compare only its address.
    int other_parent = 0;
    overlay.add_entry(10, 20, "hello", 30.0f, nullptr, {1, 1}, &shown);
    overlay.add_entry(10, 20, "away", 30.0f, &other_parent, {1, 1}, &elsewhere);
    ASSERT_EQ(panel->child_count(), 1u);
    ASSERT_NE(shown.element, nullptr);
    EXPECT_EQ(panel->child_at(0), static_cast<FwElement*>(shown.element));
    EXPECT_EQ(shown.element->text, "hello");
    EXPECT_FLOAT_EQ(shown.element->font_size, 30.0f);
    // An entry under another parent gets no text element, which is also why the panel has one
    // child and not two.
    EXPECT_EQ(elsewhere.element, nullptr);

    TextBatchEntry* own = overlay.create_entry(1, 2, "own", nullptr, 20.0f);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(panel->child_count(), 2u);
    overlay.remove_entry(own);
    EXPECT_EQ(panel->child_count(), 1u);

    // Clearing drops the canvas; an unregistered entry still on its panel lets go of it later.
    TextBatchEntry unregistered;
    // Empty options leave the entry out of the list, yet its element still goes on the overlay's
    // panel.
    overlay.add_entry(0, 0, "late", 20.0f, nullptr, {}, &unregistered);
    overlay.clear();
    EXPECT_EQ(overlay.canvas, nullptr);
    EXPECT_EQ(overlay.panel, nullptr);
    EXPECT_EQ(shown.element, nullptr);  // registered: destroyed by the clear
    // The clear destroys only registered entries, so this one keeps its element after the canvas
    // pointer is dropped, and destroy() must work without the overlay's help.
    ASSERT_NE(unregistered.element, nullptr);
    unregistered.destroy();
    EXPECT_EQ(unregistered.element, nullptr);
}

// Gives scripts the fixture's own overlay and entry as globals. The scripts act on these very
// objects and not on copies, which is why the tests can check results on the members directly.
class TextOverlayScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_text_overlay_class.descriptor, &overlay);
        lua_setglobal(L, "overlay");
        LuaBinding::push_object(L, &g_text_batch_entry_class.descriptor, &entry);
        lua_setglobal(L, "entry");
    }
    void TearDown() override {
        // Runs while the Lua state still exists and before the members are destroyed. The entry
        // member goes before the overlay, so it must be off the list by then.
        overlay.clear();
        ScriptFixture::TearDown();
    }
    TextOverlay overlay;
    TextBatchEntry entry;
};

TEST_F(TextOverlayScript, ClearAddAndCreate) {
    EXPECT_TRUE(truth("overlay:add_entry(5, 6, 'hi', 30, nil, true, entry) == entry"));
    ASSERT_EQ(overlay.count, 1);
    EXPECT_EQ(overlay.entries[0], &entry);
    EXPECT_EQ(entry.text, "hi");
    EXPECT_EQ(entry.x, 5.0f);
    EXPECT_EQ(entry.font_size, 30.0f);
    run("overlay:add_entry(5, 6, 'again', 30, nil, nil, entry)");  // a nil flag: not registered again
    EXPECT_EQ(overlay.count, 1);
    // Unlike add_entry, this call takes no flag: a created entry is always registered unless the
    // list is full.
    run("overlay:create_entry(1, 2, 'made', nil, 20)");
    ASSERT_EQ(overlay.count, 2);
    EXPECT_EQ(overlay.entries[1]->text, "made");
    EXPECT_EQ(overlay.entries[1]->style, TextOverlay::kDefaultStyle);
    run("overlay:clear()");
    EXPECT_EQ(overlay.count, 0);
    // Pairs a wrong call with the type name its error must mention. The last call uses a dot, so
    // the entry arrives in the place of the overlay itself.
    struct Bad {
        const char* call;
        const char* names;
    } bads[] = {
        {"overlay:add_entry(1, 2, 't', 3, nil, true, 5)", "TextBatchEntry"},
        {"overlay:add_entry(1, 2, 't', 3, {}, true, entry)", "FrameworkObject"},
        {"overlay:create_entry(1, 2, 't', nil, 'big')", "number"},
        {"overlay.clear(entry)", "TextOverlay"},
    };
    for (const Bad& b : bads) {
        const std::string error = run_error(b.call);
        EXPECT_NE(error.find(b.names), std::string::npos) << b.call << ": " << error;
    }
}

}  // namespace
