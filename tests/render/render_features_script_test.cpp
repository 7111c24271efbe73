// The render-feature option enumerations as scripts see them.
#include "render/render_features_script.h"

#include <string>
#include <vector>

#include "tests/support/script_fixture.h"

namespace {

class RenderFeatureEnums : public ScriptFixture {};

struct Expected {
    const char* name;
    std::vector<std::string> values;
};

// The position of a name in its row is the numeric value expected for it, and the first name is
// also the expected default. Reordering a row therefore changes what the test demands: in
// RenderFeatureOption14, "Always" must be 1 and "Enabled" 2.
const std::vector<Expected> kExpected = {
    {"RenderFeatureOption01", {"Lowest", "Normal", "High", "Auto"}},
    {"RenderFeatureOption02", {"Low", "High"}},
    {"RenderFeatureOption03", {"Quarter", "Half", "Full", "Double"}},
    {"RenderFeatureOption04", {"Off", "Simple", "Detailed", "Auto"}},
    {"RenderFeatureOption05", {"None", "Quarter", "Half", "Full"}},
    {"RenderFeatureOption06", {"None", "Quarter", "Half", "Full"}},
    {"RenderFeatureOption07", {"Off", "On"}},
    {"RenderFeatureOption08", {"Off", "On", "Always"}},
    {"RenderFeatureOption09", {"Off", "Low", "High"}},
    {"RenderFeatureOption10", {"Off", "On"}},
    {"RenderFeatureOption11", {"Off", "On"}},
    {"RenderFeatureOption12", {"Off", "On", "Debug"}},
    {"RenderFeatureOption13", {"Off", "Low", "High"}},
    {"RenderFeatureOption14", {"Disabled", "Always", "Enabled", "Forced", "Adaptive"}},
    {"RenderFeatureOption15", {"Low", "Medium", "High"}},
    {"RenderFeatureOption16", {"Disabled", "Enabled"}},
};

TEST_F(RenderFeatureEnums, EveryEnumerationListsItsValuesInOrder) {
    // Fatal on purpose: an enumeration added or removed without its row here stops the test before
    // the rows are compared.
    ASSERT_EQ(kExpected.size(), static_cast<size_t>(kRenderFeatureOptionCount));
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        const std::string n = e.name;
        // The enumeration is passed to its own iterate function, and each pair becomes
        // "name=value" in the global table names, emptied first so rows don't mix.
        // RenderFeatureOption02 has to give "Low=0,High=1".
        run("names = {} for i, v in " + n + ".iterate(" + n + ") do names[#names + 1] = v:name() .. '=' .. v:value() end");
        std::string joined;
        for (size_t i = 0; i < e.values.size(); ++i)
            joined += (i ? "," : "") + e.values[i] + "=" + std::to_string(i);
        EXPECT_EQ(text("table.concat(names, ',')"), joined);
        EXPECT_EQ(number(n + ".__count"), static_cast<double>(e.values.size()));
        EXPECT_TRUE(truth(n + ".__default == " + n + "." + e.values[0]));
        // Indexing by number must work up to the last value and give nil one past it: with five
        // values, [4] is Adaptive and [5] is nil.
        const std::string last = std::to_string(e.values.size() - 1);
        EXPECT_TRUE(truth(n + "[" + last + "] == " + n + "." + e.values.back()));
        EXPECT_TRUE(truth(n + "[" + std::to_string(e.values.size()) + "] == nil"));
    }
}

TEST_F(RenderFeatureEnums, RegisteredTogetherInDeclarationOrder) {
    // Stops one short of the count because each step also names enumeration i + 1. Only
    // differences are compared, so the group may start at any index.
    for (int i = 1; i < kRenderFeatureOptionCount; ++i) {
        char a[32], b[32];
        std::snprintf(a, sizeof(a), "RenderFeatureOption%02d", i);
        std::snprintf(b, sizeof(b), "RenderFeatureOption%02d", i + 1);
        EXPECT_EQ(number(std::string(b) + ".__enum_index") - number(std::string(a) + ".__enum_index"), 1) << b;
    }
    // Every class of the group resolves to the one registration.
    for (const LuaBoundClass& c : g_render_feature_options) EXPECT_EQ(c.slot, g_render_feature_options[0].slot);
    // Values of different enumerations are different values, even under one name.
    EXPECT_FALSE(truth("RenderFeatureOption05.None == RenderFeatureOption06.None"));
}

TEST_F(RenderFeatureEnums, ScriptsCreateSkyFeaturesWithoutArguments) {
    run("sky = SkyAtmosphereFeature()");
    EXPECT_FALSE(truth("sky:is_created()"));
    EXPECT_EQ(number("sky:frame_counter()"), 0);
    // The number 1 is not a sky feature, so the method has to raise a script error, seen here as a
    // non-empty message.
    EXPECT_NE(run_error("SkyAtmosphereFeature.is_created(1)"), "");
    // Dropping the global reference and forcing a collection makes the object's cleanup run inside
    // this test.
    run("sky = nil collectgarbage()");
}

}  // namespace
