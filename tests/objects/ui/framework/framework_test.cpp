// The framework host in a process of its own (the state word starts at 0): start-up, restart,
// shutdown, the 48 factories and the service objects, on the headless device.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/testing/gpu_control.h"
#include "objects/core/fw_settings.h"
#include "objects/interaction/fw_converters.h"
#include "objects/interaction/fw_triggers.h"
#include "objects/ui/fw_image_converters.h"
#include "objects/ui/framework.h"
#include "objects/ui/fw_factories.h"
#include "objects/ui/ui_input.h"
#include "objects/ui/ui_screen.h"
#include "tests/objects/ui/ui_render_fixture.h"

namespace {
using host::gpu::GpuControl;

// Each pair holds the symbol and true for a registration or false for a removal, which arrives as
// a null create function. The log is global, so SetUp empties it, and a test that checks phases
// clears it between them so a count covers one phase only.
std::vector<std::pair<FwSymbol, bool>> g_factory_log;
void log_factory(FwSymbol s, FwCreateFunction f) { g_factory_log.push_back({s, f != nullptr}); }

std::map<std::string, std::string> g_settings;
// Passed to the host through SettingsLookup. A key missing from g_settings gives null, which is
// how the tests express an absent setting; a present one is returned as an interned handle.
NameHandle* find_setting(const void*, const NameArg& key) {
    auto it = g_settings.find(key.text);
    return it == g_settings.end() ? nullptr : StringPool::instance().intern(it->second.c_str());
}

// Counts live GPU objects apart from the four state-object kinds, so a state object created during
// a run and still alive afterwards does not upset a before-and-after comparison.
int64_t live_resources() {
    using K = host::gpu::GpuObjectKind;
    return GpuControl::live_objects() - GpuControl::live_objects(K::kBlendState) -
           GpuControl::live_objects(K::kDepthStencilState) - GpuControl::live_objects(K::kRasterizerState) -
           GpuControl::live_objects(K::kSamplerState);
}

class FrameworkTest : public UiRenderTest {
protected:
    void SetUp() override {
        UiRenderTest::SetUp();
        load_library(ui_library_writer());
        g_factory_log.clear();
        // Installed after the base set-up and the library load but before a test calls init, so
        // the log starts with the host's own registrations.
        g_fw_factory_change_hook = log_factory;
        g_settings.clear();
    }
    void TearDown() override {
        // Framework objects local to a test body are already destroyed here, so the removals they
        // cause still reach the log; nothing the base tear-down does is logged.
        g_fw_factory_change_hook = nullptr;
        UiRenderTest::TearDown();
    }
    // The engine pointers go in as A, C, B, not alphabetically. The start-up test depends on this
    // order when it checks which address ends up in which global.
    void init(Framework& f) {
        SettingsLookup s{nullptr, find_setting};
        int file_system = 0;
        f.init(device_, nullptr, &file_system, &engine_a_, &engine_c_, &engine_b_, nullptr, &s);
    }
    // Keeps log order and drops removals. An empty result beside a non-empty log therefore means
    // that each logged change was a removal.
    std::vector<FwSymbol> registered() const {
        std::vector<FwSymbol> out;
        for (auto& [s, on] : g_factory_log)
            if (on) out.push_back(s);
        return out;
    }
    // Three separate variables give three distinct addresses; the tests compare the addresses, not
    // the values.
    int engine_a_ = 0, engine_b_ = 0, engine_c_ = 0;
};

// The whole life in one test: the state word is process-wide and moves only forward.
TEST_F(FrameworkTest, StartRestartAndShutdownMoveTheStateWordZeroOneTwo) {
    // Must hold before anything else: a host started earlier in this process would have left the
    // word at 1 or 2, and the transitions below could not be observed.
    ASSERT_EQ(g_fw_state, 0);
    const int64_t before = live_resources();
    {
        // The inner block ends this object's life before the last checks, which look at what the
        // destructor leaves behind.
        Framework f;
        init(f);
        EXPECT_EQ(g_fw_state, 1);
        ASSERT_NE(f.bridge, nullptr);
        ASSERT_NE(f.manager, nullptr);
        EXPECT_NE(f.manager->text_input, nullptr);
        EXPECT_NE(g_fw_core_service.get(), nullptr);
        ASSERT_NE(g_fw_context_source.get(), nullptr);
        EXPECT_EQ(g_fw_context_source->first, &engine_c_);  // C then A
        EXPECT_EQ(g_fw_context_source->second, &engine_a_);
        EXPECT_EQ(g_fw_engine_a, &engine_a_);
        // The 48 factories in list order, each under its entry's type.
        const std::vector<FwSymbol> first = registered();
        ASSERT_EQ(first.size(), kFwFactoryCount);
        for (uint32_t i = 0; i < kFwFactoryCount; ++i) EXPECT_EQ(first[i], fw_factory_entries()[i].type()->symbol) << i;
        // The loop above would still pass if two list entries shared a symbol, since both sides
        // would repeat it. A set of the full size rules that out.
        EXPECT_EQ(std::set<FwSymbol>(first.begin(), first.end()).size(), kFwFactoryCount);

        // A second start without a shutdown registers the factories again and keeps state 1.
        FwServiceObject* core = g_fw_core_service.get();
        g_factory_log.clear();
        init(f);
        EXPECT_EQ(g_fw_state, 1);
        EXPECT_EQ(registered().size(), kFwFactoryCount);
        EXPECT_EQ(g_fw_core_service.get(), core);  // made on the first start only

        g_factory_log.clear();
        f.shutdown();
        EXPECT_EQ(g_fw_state, 2);
        EXPECT_EQ(f.bridge, nullptr);
        EXPECT_EQ(f.manager, nullptr);
        EXPECT_EQ(g_fw_cached_source.get(), nullptr);
        EXPECT_EQ(g_fw_file_source.get(), nullptr);
        EXPECT_EQ(g_fw_focus_callback, nullptr);
        EXPECT_EQ(g_factory_log.size(), kFwFactoryCount);  // every one removed
        EXPECT_TRUE(registered().empty());
        EXPECT_NE(g_fw_core_service.get(), nullptr);       // lives until the process ends
        // Frames run before the count is compared, so a resource whose release waits for a frame
        // is not mistaken for a leak.
        run_frames();
        EXPECT_EQ(live_resources(), before);

        // A later start keeps state 2 and still builds the host's objects.
        init(f);
        EXPECT_EQ(g_fw_state, 2);
        EXPECT_NE(f.bridge, nullptr);
        // Creating by symbol shows that the factories are registered again after a restart, even
        // though the state word stays at 2.
        FwObject* made = fw_create_object(FwComparisonTrigger::type()->symbol);
        ASSERT_NE(made, nullptr);
        made->release();
    }
    // The destructor shut the host down.
    EXPECT_EQ(g_fw_state, 2);
    EXPECT_EQ(fw_create_object(FwComparisonTrigger::type()->symbol), nullptr);
    run_frames();
    EXPECT_EQ(live_resources(), before);
}

TEST_F(FrameworkTest, GlyphModeAndSwapSettings) {
    struct Case {
        const char* glyph;  // null: setting absent
        bool swap;
        int32_t mode;
        uint8_t swap_confirm, swap_or_mode4;
    };
    // The glyph text picks the mode, with absent and unknown text both giving 0. The last column
    // is 1 when swap is set or the mode is 4: "touch" without swap expects 4, 0, 1, while
    // "nonsense" with swap expects 0, 1, 1.
    const Case cases[] = {
        {nullptr, false, 0, 0, 0}, {"pad", false, 2, 0, 0}, {"touch", false, 4, 0, 1},
        {"nonsense", true, 0, 1, 1}, {"keyboard", true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        g_settings.clear();
        if (c.glyph) g_settings[kFwGlyphModeSetting] = c.glyph;
        if (c.swap) g_settings[kFwSwapSetting] = "";
        // Declared inside the loop so that each case's host is shut down before the next one
        // starts.
        Framework f;
        init(f);
        EXPECT_EQ(g_ui_glyph_mode, c.mode) << (c.glyph ? c.glyph : "(none)");
        EXPECT_EQ(g_ui_swap_confirm, c.swap_confirm);
        EXPECT_EQ(g_ui_swap_or_mode4, c.swap_or_mode4);
        ASSERT_NE(f.manager, nullptr);
        // The manager follows the plain swap flag, not the combined one: for "touch" it stays 0
        // although g_ui_swap_or_mode4 is 1.
        EXPECT_EQ(f.manager->swap_accept_cancel, c.swap_confirm);
    }
}

TEST_F(FrameworkTest, FailedHostAllocationsLeaveFieldsNullAndStartUpGoesOn) {
    // Returning false makes the named allocation fail, here only the manager's. The hook is
    // removed straight after init so that later allocations are unaffected.
    g_fw_host_alloc_hook = [](const char* what) { return std::strcmp(what, "manager") != 0; };
    Framework f;
    init(f);
    g_fw_host_alloc_hook = nullptr;
    EXPECT_EQ(f.manager, nullptr);
    EXPECT_NE(f.bridge, nullptr);
    EXPECT_NE(g_fw_cached_source.get(), nullptr);
    // Shutdown has to cope with a null manager, and the same object is then started again for the
    // second failure.
    f.shutdown();

    g_fw_host_alloc_hook = [](const char* what) { return std::strcmp(what, "text_input") != 0; };
    init(f);
    g_fw_host_alloc_hook = nullptr;
    ASSERT_NE(f.manager, nullptr);
    EXPECT_EQ(f.manager->text_input, nullptr);
}

TEST(FrameworkTextCache, RepublishingTheSameCachedSourceFlushesNothing) {
    FwServiceObject* a = fw_new<FwServiceObject>(nullptr, nullptr);
    FwServiceObject* b = fw_new<FwServiceObject>(nullptr, nullptr);
    fw_publish_cached_source(a);
    // One string too long for inline storage and one short one, so the flush has to clear both
    // kinds of entry.
    ASSERT_TRUE(g_fw_text_cache.add("a long text that does not fit inline", 7));
    ASSERT_TRUE(g_fw_text_cache.add("short", 8));
    fw_publish_cached_source(a);
    EXPECT_EQ(g_fw_text_cache.used, 2u);
    fw_publish_cached_source(b);
    EXPECT_EQ(g_fw_text_cache.used, 0u);
    for (uint32_t i = 0; i < g_fw_text_cache.capacity; ++i) EXPECT_EQ(g_fw_text_cache.entries[i].id, -1);
    fw_publish_cached_source(nullptr);
    a->release();
    b->release();
}

// Every factory's object has count 1 and the type it is registered under; the parameter words
// start as stated; a failed allocation gives null and runs no constructor.
class FrameworkFactoryTest : public FrameworkTest {};

TEST_F(FrameworkFactoryTest, EveryFactoryReturnsOneReferenceOfItsType) {
    Framework f;
    init(f);
    for (uint32_t i = 0; i < kFwFactoryCount; ++i) {
        const ClassFactoryEntry& e = fw_factory_entries()[i];
        // Made twice, directly through the list entry and then by symbol, so both the create
        // function and the registration are checked against the same type.
        FwObject* o = e.create();
        ASSERT_NE(o, nullptr) << e.class_name;
        EXPECT_EQ(o->ref_count(), 1) << e.class_name;
        EXPECT_EQ(o->get_type(), e.type()) << e.class_name;
        FwObject* by_type = fw_create_object(e.type()->symbol);
        ASSERT_NE(by_type, nullptr) << e.class_name;
        EXPECT_EQ(by_type->get_type(), e.type()) << e.class_name;
        by_type->release();
        o->release();
    }
}
// ADD_FAILURE marks the test failed without leaving the function, so an unknown name still has to
// return some valid reference, the first entry.
const ClassFactoryEntry& entry(const char* name) {
    for (uint32_t i = 0; i < kFwFactoryCount; ++i)
        if (std::strcmp(fw_factory_entries()[i].class_name, name) == 0) return fw_factory_entries()[i];
    ADD_FAILURE() << name;
    return fw_factory_entries()[0];
}

TEST_F(FrameworkFactoryTest, ParameterWordsStartAsStated) {
    Framework f;
    init(f);
    // These static_casts are not checked at run time, so the name string and the cast type must be
    // changed together.
    auto* scale = static_cast<ColorScaleConverter*>(entry("ColorScaleConverter").create());
    EXPECT_EQ(scale->factor, 1.0f);
    auto* to_int = static_cast<BoolToIntConverter*>(entry("BoolToIntConverter").create());
    EXPECT_EQ(to_int->value, 0);
    auto* state = static_cast<BoolToStateConverter*>(entry("BoolToStateConverter").create());
    EXPECT_EQ(state->true_state, 2);
    EXPECT_EQ(state->false_state, 2);
    auto* fixed = static_cast<FixedImageConverter*>(entry("FixedImageConverter").create());
    ASSERT_NE(fixed->name, nullptr);
    EXPECT_STREQ(fixed->name->c_str(), "ui_image_blank0");
    auto* text = static_cast<LocalizedText*>(entry("LocalizedText").create());
    EXPECT_EQ(text->key.size(), 0u);
    EXPECT_EQ(text->fallback.size(), 0u);
    EXPECT_STREQ(text->key.c_str(), "");
    for (FwObject* o : std::initializer_list<FwObject*>{scale, to_int, state, fixed, text}) o->release();
}

std::vector<size_t> g_alloc_sizes;
void* failing_alloc(Heap**, size_t size) {
    g_alloc_sizes.push_back(size);
    return nullptr;
}

TEST_F(FrameworkFactoryTest, AFailedAllocationReturnsNull) {
    Framework f;
    init(f);
    // Swapped only after init, so start-up uses the real allocator, and restored before the
    // Framework destructor runs. The loop uses EXPECT rather than ASSERT because an early return
    // would leave the failing allocator installed.
    const FwAllocCallback saved = g_fw_alloc;
    g_fw_alloc = failing_alloc;
    for (uint32_t i = 0; i < kFwFactoryCount; ++i) EXPECT_EQ(fw_factory_entries()[i].create(), nullptr) << i;
    g_fw_alloc = saved;
    EXPECT_EQ(g_alloc_sizes.size(), kFwFactoryCount);  // one attempt each, nothing else allocated
}

TEST_F(FrameworkFactoryTest, BoundTypesAreNamedFromTheirElementType) {
    Framework f;
    init(f);
    EXPECT_STREQ(fw_type_name(fw_type_bound_type_a()), "Bound<FwElement>");
    EXPECT_NE(fw_type_bound_type_a(), fw_type_bound_type_b());
    EXPECT_TRUE(fw_type_is(fw_type_bound_type_c(), fw_core_object_type()));
}
}  // namespace
