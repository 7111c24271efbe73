/*
 * Feeds sequences of clip requests, each a name and a load flag, to an animation controller and
 * compares the ids left in its active and queued lists. A stub library turns the names into ids by
 * hash, so the outcome depends on the names, their order and the flag alone. Each table row gets a
 * fresh controller, and a last controller runs with no library.
 */
#include "game/sim/anim/anim_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/clip_library.h"
#include "script/binding/hash.h"

namespace {

// A library of the clips c0 .. c11 (ids 0 to 11).
struct NumberedLibrary : ClipLibrary {
    ClipObject* clip_for(uint32_t) override { return nullptr; }
    int32_t resolve(uint32_t hash) const override {
        // Hashes the twelve names in turn and returns the index of the match; a name such as c99
        // or walk matches none and gives -1.
        for (int32_t i = 0; i < 12; ++i)
            if (hash_name_lower32(("c" + std::to_string(i)).c_str()) == hash) return i;
        return -1;
    }
};

// Keeps the list order, so the comparisons check the order of the entries as well as which ones
// are present.
std::vector<int32_t> ids(const ControllerClipEntry* list, int32_t count) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(list[i].clip_id);
    return out;
}

TEST(AnimControllerRequest, LoadsIntoActiveUntilFullThenQueuesAndKeepsEachClipOnce) {
    NumberedLibrary library;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> requests;
        std::vector<int32_t> active, queued;
    } cases[] = {
        {"unknown names are not taken", {{"c99", true}, {"walk", false}}, {}, {}},
        {"names fold case", {{"C3", true}, {"c3", true}}, {3}, {}},
        {"without loading a clip waits once", {{"c1", false}, {"c1", false}}, {}, {1}},
        {"loading a waiting clip moves it", {{"c1", false}, {"c2", false}, {"c1", true}}, {1}, {2}},
        {"an active clip is not queued again", {{"c4", true}, {"c4", false}}, {4}, {}},
        {"a full active list queues the next loads",
         {{"c0", true}, {"c1", true}, {"c2", true}, {"c3", true}, {"c4", true}, {"c5", true}, {"c6", true}, {"c7", true},
          {"c8", true}, {"c9", true}},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {8, 9}},
        {"both lists full take nothing more",
         {{"c0", false}, {"c1", false}, {"c2", false}, {"c3", false}, {"c4", false}, {"c5", false}, {"c6", false},
          {"c7", false}, {"c8", false}},
         {},
         {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        AnimController controller(&library);
        for (const auto& [name, load] : c.requests) controller.request(name.c_str(), load);
        EXPECT_EQ(ids(controller.active, controller.active_count), c.active) << c.what;
        EXPECT_EQ(ids(controller.queued, controller.queued_count), c.queued) << c.what;
    }
    // With no library a name can't be resolved to an id, so even a loading request must leave both
    // lists empty.
    AnimController without_library;
    without_library.request("c1", true);
    EXPECT_EQ(without_library.active_count + without_library.queued_count, 0);
}

}  // namespace
