#include "script/binding/modules/key_joints.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/component_table.h"
#include "tests/support/script_fixture.h"

namespace {

void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }

// Fake animation services: recognisable pairs and a pose whose first vector carries the time.
void fake_pairs(const void*, const void*, const void*, float* p, float* q) {
    p[0] = 1.5f;
    p[1] = 2.5f;
    q[0] = 3.5f;
    q[1] = 4.5f;
}
void fake_state(const void*, uint64_t clock, const void*, void*, float* t) { *t = static_cast<float>(clock) * 0.5f; }
void fake_evaluate(Block160* out, const void*, float t, const void*, const void*) {
    out->vectors[0].x = t;
    out->word = 77;
}

struct Fixture {
    ComponentTable* weights = ComponentTable::create(16, 64, 8);
    ComponentTable* elements = ComponentTable::create(16, 32, 8);
    alignas(16) unsigned char subject[136] = {};
    alignas(16) unsigned char clock[16] = {};
    std::vector<JointPoseRecord> records = std::vector<JointPoseRecord>(7);
    ComponentRef in[6] = {};
    ComponentRef out[7] = {};

    explicit Fixture(uint8_t entity) {
        subject[0] = entity;
        const float w = 0.75f;
        std::memcpy(static_cast<uint8_t*>(weights->insert(3)) + 60, &w, 4);
        std::memset(elements->insert(3), 0, 32);
        const uint64_t c = 6;
        std::memcpy(clock, &c, 8);
        in[0] = {136, subject};
        in[1] = {static_cast<int64_t>(weights->byte_size()), weights};
        in[2] = {static_cast<int64_t>(elements->byte_size()), elements};
        in[3] = {16, clock};
        // Outputs start as garbage: construction must not depend on what the memory held.
        std::memset(static_cast<void*>(records.data()), 0xCD, sizeof(JointPoseRecord) * 7);
        for (int i = 0; i < 7; ++i) out[i] = {static_cast<int64_t>(sizeof(JointPoseRecord)), &records[i]};
    }
    ~Fixture() {
        for (int i = 0; i < 7; ++i)
            if (records[i].entity != 0xCD) name_release_and_clear(records[i].name);
        ComponentTable::destroy(weights);
        ComponentTable::destroy(elements);
    }
    void run() { key_joint_outputs_kernel(0.0f, nullptr, in, nullptr, out); }
};

class KeyJointKernel : public testing::Test {
protected:
    void SetUp() override { g_key_joint_sampling = {fake_pairs, fake_state, fake_evaluate}; }
    void TearDown() override {
        g_key_joint_sampling = {};
        g_fatal_error_hook = nullptr;
    }
};

TEST_F(KeyJointKernel, WritesSevenRecords) {
    Fixture f(3);
    f.run();
    struct Row {
        const char* name;
        int32_t kind, variant, mode;
        float weight;
        bool radius;
    } rows[7] = {{"hand_pose", 4, 0, 1, 0.75f, false},          {"hand_pose", 4, 1, 1, 0.75f, false},
                 {"hand_pose", 4, 2, 1, 0.75f, false},          {"hand_pose", 4, 3, 1, 0.75f, false},
                 {"pelvis_reference", 0, 0, 0, 0.0f, false},    {"left_target", 0, 0, 2, 0.0f, true},
                 {"right_foot_plant", 0, 0, 3, 0.0f, true}};
    for (int i = 0; i < 7; ++i) {
        const JointPoseRecord& r = f.records[i];
        SCOPED_TRACE(i + 1);
        EXPECT_STREQ(r.name->c_str(), rows[i].name);
        EXPECT_EQ(r.kind, rows[i].kind);
        EXPECT_EQ(r.variant, rows[i].variant);
        EXPECT_EQ(r.mode, rows[i].mode);
        EXPECT_EQ(r.weight, rows[i].weight);
        EXPECT_EQ(r.source, 0);
        EXPECT_EQ(r.entity, 3);
        EXPECT_EQ(std::bit_cast<uint32_t>(r.radius), rows[i].radius ? 0x410D70A4u : 0u);
        EXPECT_EQ(r.pose.vectors[0].x, 3.0f) << "the pose evaluated at the sampled time";
        EXPECT_EQ(r.pose.word, 77u);
        EXPECT_EQ(r.ends[0], 1.5f);
        EXPECT_EQ(r.ends[3], 4.5f);
    }
    EXPECT_EQ(f.records[0].name, f.records[3].name) << "one interned name";
}

TEST_F(KeyJointKernel, NoEntityLeavesFreshRecords) {
    for (bool without_subject : {false, true}) {
        Fixture f(kNoEntity);
        if (without_subject) f.in[0] = {0, nullptr};
        f.run();
        for (const JointPoseRecord& r : f.records) {
            EXPECT_EQ(r.name, StringPool::instance().empty());
            EXPECT_EQ(r.entity, kNoEntity);
            EXPECT_EQ(r.kind | r.variant | r.mode | r.source, 0);
            EXPECT_EQ(r.weight, 0.0f);
            EXPECT_EQ(r.radius, 0.0f);
            EXPECT_EQ(r.pose.word, 0u);
            EXPECT_EQ(r.pose.vectors[4].z, 0.0f);
            EXPECT_EQ(r.ends[1], 0.0f);
        }
    }
}

TEST_F(KeyJointKernel, SizeMismatchesAreFatal) {
    Pose* pose = Pose::create(3, 1);
    ASSERT_NE(pose, nullptr);
    alignas(16) unsigned char block[112] = {};
    const int32_t block_size = 100;  // recorded 100: the input must be 112
    std::memcpy(block, &block_size, 4);
    struct Case {
        const char* what;
        int input;  // -1..-7: output -n
        int64_t size;
        void* data;
    };
    const std::vector<Case> cases = {
        {"subject", 0, 135, nullptr},
        {"weights table", 1, -1, nullptr},
        {"element table", 2, -1, nullptr},
        {"clock", 3, 15, nullptr},
        {"animation block", 4, 100, block},
        {"pose", 5, pose->block_size() - 1, pose},
        {"output", -1, 200, nullptr},
    };
    g_fatal_error_hook = throwing_hook;
    for (const Case& c : cases) {
        Fixture f(3);
        if (c.input >= 0) {
            ComponentRef& ref = f.in[c.input];
            if (c.data) ref.data = c.data;
            ref.size = c.size >= 0 ? c.size : ref.size + 1;
        } else {
            f.out[-c.input - 1].size = c.size;
        }
        EXPECT_THROW(f.run(), std::runtime_error) << c.what;
        for (JointPoseRecord& r : f.records) EXPECT_EQ(r.entity, 0xCD) << c.what << ": nothing written before the checks";
    }
    // The right sizes pass.
    Fixture ok(3);
    ok.in[4] = {112, block};
    ok.in[5] = {pose->block_size(), pose};
    EXPECT_NO_THROW(ok.run());
    Pose::free(pose);
}

class KeyJointScript : public ScriptFixture {};

TEST_F(KeyJointScript, BoxesAndOptions) {
    EXPECT_FALSE(truth("BoolBox().value"));
    run("b = BoolBox(); b.value = 1");
    EXPECT_TRUE(truth("b.value == true"));
    EXPECT_EQ(number("b:instance_size()"), 1);
    run("o = Float4Option()");
    EXPECT_TRUE(truth("o.value == nil and o.flag == false"));
    run("o.value = Float4ValueA(1, 2, 3, 4); o.flag = true");
    EXPECT_EQ(number("o.value.z"), 3);
    run("o.value = nil");
    EXPECT_TRUE(truth("o.value == nil"));
    run("o.value = Float4ValueA(1, 2, 3, 4); o:clear()");
    EXPECT_TRUE(truth("o.value == nil and not o.flag"));
    run("ToggleSetting.set_setting(42)");
    EXPECT_EQ(number("ToggleSetting.get_setting()"), 42);
    EXPECT_EQ(g_toggle_setting, 42);
}

// An archive that records what a component writes and answers a fixed word when it reads.
struct RecordingArchive final : ComponentArchive {
    uint64_t answer;
    uint64_t seen_word = ~uint64_t{0};
    int32_t seen_type = -1;
    explicit RecordingArchive(uint64_t a) : answer(a) {}
    void value(uint64_t* word, int32_t type) override {
        seen_word = *word;
        seen_type = type;
        *word = answer;
    }
};

TEST_F(KeyJointScript, ToggleComponentsSaveTheirFlagAndBindOnlyWhileEnabled) {
    run("on, off = ToggleComponent(1), ToggleComponent(nil)");
    EXPECT_TRUE(truth("on.enabled and not off.enabled"));
    EXPECT_TRUE(truth("getmetatable(on) == ToggleComponent"));
    auto* on = global<ToggleComponent>("on", g_toggle_component_class);
    auto* off = global<ToggleComponent>("off", g_toggle_component_class);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_STREQ(on->type_name()->c_str(), "ToggleComponent");

    // The flag goes out as a boolean word and comes back from the word's low byte.
    const struct {
        uint64_t answer;
        bool enabled;
    } loads[] = {{0x1, true}, {0x100, false}, {0xFF, true}, {0x0, false}};
    for (const auto& l : loads) {
        on->enabled = true;
        RecordingArchive archive(l.answer);
        on->serialize(archive);
        EXPECT_EQ(archive.seen_word, 1u);
        EXPECT_EQ(archive.seen_type, ComponentArchive::kArchiveBoolean);
        EXPECT_EQ(on->enabled, l.enabled) << l.answer;
    }

    // The handler goes into the slot of the component's slot name, and only while enabled.
    alignas(8) unsigned char storage[32] = {};
    const NamedSlotTarget::Slot slots[] = {
        {StringPool::string_hash("other", 5), 0},
        {StringPool::string_hash(ToggleComponent::kSlotName, std::strlen(ToggleComponent::kSlotName)), 16}};
    const NamedSlotTarget target{storage, slots, 2};
    int handler = 0;
    off->bind_handler(&handler, target);
    for (unsigned char b : storage) EXPECT_EQ(b, 0);
    on->enabled = true;
    on->bind_handler(&handler, target);
    void* stored = nullptr;
    std::memcpy(&stored, storage + 16, sizeof stored);
    EXPECT_EQ(stored, &handler);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(storage[i], 0) << i;
    const NamedSlotTarget without{storage, slots, 1};
    int other = 0;
    on->bind_handler(&other, without);
    std::memcpy(&stored, storage + 16, sizeof stored);
    EXPECT_EQ(stored, &handler);

    EXPECT_NE(run_error("on.enabled = false").find("read-only"), std::string::npos);
    run("on, off = nil, nil");
    collect();
}

}  // namespace
