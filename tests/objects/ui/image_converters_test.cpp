// The image, text and number converters: their results for boxed values and parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "objects/core/fw_core.h"
#include "objects/program/fw_values.h"
#include "objects/ui/fw_image_converters.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"

namespace {
// The fixture owns what the converters take and give: inputs stay in held_ until the fixture is
// destroyed, and out_ holds one reference to the latest result.
class ImageConvertersTest : public ::testing::Test {
protected:
    void SetUp() override { fw_framework_start(nullptr); }
    void TearDown() override {
        // The last result is given back before the images are cleared. The dictionary and the
        // fallback are global, so both are reset to keep one test's images out of the next.
        put(nullptr);
        fw_image_clear();
        g_fw_image_fallback = nullptr;
    }
    // This takes over the caller's reference without adding one, and drops the reference to the
    // previous result.
    void put(FwObject* o) {
        if (out_) out_->release();
        out_ = o;
    }
    // The length excludes the terminating zero, and the box is kept alive so that it can be passed
    // straight into a convert call.
    FwObject* str(const char* s) { return keep(fw_box_string(s, static_cast<uint32_t>(std::strlen(s)))); }
    FwObject* keep(FwObject* o) {
        // adopt takes over the creation reference, so the raw pointer returned here stays valid
        // for the test and must not be released by the caller.
        held_.push_back(FwPtr<FwObject>::adopt(o));
        return o;
    }
    float out_float() const {
        EXPECT_NE(out_, nullptr);
        // The static_cast below checks nothing, so the exact type is compared first.
        EXPECT_EQ(out_->get_type(), fw_type_boxed_float());
        return out_ ? static_cast<FwBoxedFloat*>(out_)->value : NAN;
    }
    FwObject* out_ = nullptr;
    std::vector<FwPtr<FwObject>> held_;
};

// It carries no data: the tests tell images apart by address and reference count alone.
class Image final : public FwObject {};

TEST_F(ImageConvertersTest, InsetsFromBarSeparatedText) {
    struct Case {
        const char* text;
        FwInsetsValue want;
    };
    // The piece after the last bar goes to the fourth field however few come before it, so "5"
    // gives 0, 0, 0, 5 and "1.5|2" gives 1.5, 0, 0, 2. A leading bar turns the whole result to
    // zeros.
    const Case cases[] = {
        {"1|2|3|4", {1, 2, 3, 4}}, {"5", {0, 0, 0, 5}}, {"|1|2|3", {0, 0, 0, 0}}, {"1.5|2", {1.5f, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        const FwInsetsValue v = fw_insets_from_bar_text(c.text);
        EXPECT_EQ(v.left, c.want.left) << c.text;
        EXPECT_EQ(v.top, c.want.top) << c.text;
        EXPECT_EQ(v.right, c.want.right) << c.text;
        EXPECT_EQ(v.bottom, c.want.bottom) << c.text;
    }
    InsetsTextConverter k;
    ASSERT_TRUE(k.convert(str("1|2|3|4"), nullptr, nullptr, &out_));
    ASSERT_EQ(out_->get_type(), fw_type_boxed_insets());
    EXPECT_EQ(static_cast<FwBoxedInsets*>(out_)->value.right, 3.0f);
    // Only text is accepted; a boxed number is refused and not read as a single inset.
    EXPECT_FALSE(k.convert(keep(fw_box_float(1)), nullptr, nullptr, &out_));
}

TEST_F(ImageConvertersTest, NumberConverters) {
    BoolChoiceConverter l;
    // The parameter holds the two results as "true|false", so true gives 0.5 and false gives 1.
    // Without a parameter there is nothing to choose from and the conversion fails.
    ASSERT_TRUE(l.convert(keep(fw_box_bool(true)), nullptr, str("0.5|1"), &out_));
    EXPECT_EQ(out_float(), 0.5f);
    ASSERT_TRUE(l.convert(keep(fw_box_bool(false)), nullptr, str("0.5|1"), &out_));
    EXPECT_EQ(out_float(), 1.0f);
    EXPECT_FALSE(l.convert(keep(fw_box_bool(true)), nullptr, nullptr, &out_));

    OneMinusConverter m;
    ASSERT_TRUE(m.convert(keep(fw_box_float(0.25f)), nullptr, nullptr, &out_));
    EXPECT_EQ(out_float(), 0.75f);
    // Only a boxed float is taken; an integer is not widened.
    EXPECT_FALSE(m.convert(keep(fw_box_int(1)), nullptr, nullptr, &out_));

    NotConverter n;
    ASSERT_TRUE(n.convert(keep(fw_box_bool(true)), nullptr, nullptr, &out_));
    // Boolean results are the shared boxes, so they can be compared by address.
    EXPECT_EQ(out_, fw_shared_false_box());

    BoolToIntConverter i;
    i.value = 9;
    ASSERT_TRUE(i.convert(keep(fw_box_bool(true)), nullptr, nullptr, &out_));
    ASSERT_EQ(out_->get_type(), fw_type_boxed_int());
    EXPECT_EQ(static_cast<FwBoxedInt*>(out_)->value, 9);
    // False is a successful conversion with a null result, which callers must tell apart from a
    // refusal.
    ASSERT_TRUE(i.convert(keep(fw_box_bool(false)), nullptr, nullptr, &out_));
    EXPECT_EQ(out_, nullptr);
    // Going back, null becomes false and a boxed integer becomes true. The 3 is accepted although
    // value is 9, so the number is not compared with it.
    ASSERT_TRUE(i.convert_back(nullptr, nullptr, nullptr, &out_));
    EXPECT_EQ(out_, fw_shared_false_box());
    ASSERT_TRUE(i.convert_back(keep(fw_box_int(3)), nullptr, nullptr, &out_));
    EXPECT_EQ(out_, fw_shared_true_box());
    EXPECT_FALSE(i.convert_back(str("x"), nullptr, nullptr, &out_));

    ColorScaleConverter j;
    // Each colour channel is multiplied by the factor: 1, 0.5 and 0.25 become 0.5, 0.25 and 0.125.
    // Halving is exact in floats, so plain equality works.
    j.factor = 0.5f;
    ASSERT_TRUE(j.convert(keep(fw_new_small<FwBoxedColour>(FwColourValue{1, 0.5f, 0.25f, 0.8f})), nullptr, nullptr, &out_));
    const FwColourValue c = static_cast<FwBoxedColour*>(out_)->value;
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.25f);
    EXPECT_EQ(c.b, 0.125f);
    EXPECT_EQ(c.a, 0.8f);  // alpha kept
}

TEST_F(ImageConvertersTest, ImagesByName) {
    Image* star = fw_new<Image>();
    fw_image_add("star", star);
    // The dictionary took its own reference, so the creation reference can go. The count of 2
    // checked below depends on this release.
    star->release();

    ImageNameConverter a;
    EXPECT_TRUE(a.convert(nullptr, nullptr, nullptr, &out_));  // nothing to show
    EXPECT_EQ(out_, nullptr);
    ASSERT_TRUE(a.convert(nullptr, nullptr, str("star"), &out_));  // the parameter names it
    EXPECT_EQ(out_, star);
    EXPECT_EQ(star->ref_count(), 2);  // the dictionary's and the result's
    EXPECT_FALSE(a.convert(str(""), nullptr, nullptr, &out_));
    // With no fallback installed, a name missing from the dictionary is a refusal.
    EXPECT_FALSE(a.convert(str("moon"), nullptr, nullptr, &out_));
    EXPECT_FALSE(a.convert(keep(fw_box_int(1)), nullptr, nullptr, &out_));

    ImageNameValueConverter b;
    EXPECT_FALSE(b.convert(nullptr, nullptr, str("star"), &out_));  // the value only
    ASSERT_TRUE(b.convert(str("star"), nullptr, nullptr, &out_));

    FixedImageConverter d("star");
    // The slot still holds star from the previous conversion. Clearing it makes sure that the next
    // check sees the fixed converter's own result, whatever value it is given.
    put(nullptr);
    ASSERT_TRUE(d.convert(keep(fw_box_int(4)), nullptr, nullptr, &out_));
    EXPECT_EQ(out_, star);

    // A name the dictionary lacks is asked of the fallback once and kept.
    static int s_asked;
    // The counter is static because a lambda that becomes a plain function pointer cannot capture
    // a local. It is set to zero here because a static keeps its value when the test is run again
    // in one process.
    s_asked = 0;
    g_fw_image_fallback = [](const char* name) -> FwObject* {
        ++s_asked;
        return std::string(name) == "moon" ? fw_new<Image>() : nullptr;
    };
    ASSERT_TRUE(b.convert(str("moon"), nullptr, nullptr, &out_));
    ASSERT_TRUE(b.convert(str("moon"), nullptr, nullptr, &out_));
    EXPECT_EQ(s_asked, 1);
    // Two conversions wrote to the same slot, yet the count is 2, for the dictionary and the
    // current result. The second conversion therefore gave back the reference from the first.
    EXPECT_EQ(out_->ref_count(), 2);
}

TEST_F(ImageConvertersTest, CountOfACollection) {
    FwCollection* list = fw_new<FwCollection>();
    list->add(keep(fw_box_int(1)));
    list->add(keep(fw_box_int(2)));
    CountConverter c;
    ASSERT_TRUE(c.convert(list, nullptr, nullptr, &out_));
    EXPECT_EQ(static_cast<FwBoxedInt*>(out_)->value, 2);
    // A value that is not a collection counts as 0 and is not refused.
    ASSERT_TRUE(c.convert(str("x"), nullptr, nullptr, &out_));
    EXPECT_EQ(static_cast<FwBoxedInt*>(out_)->value, 0);
    list->release();
}

TEST_F(ImageConvertersTest, LocalizedTextAndItsFallback) {
    const std::string file = text_table_file({{"greeting", "Hello"}, {"same", "same"}});
    ASSERT_TRUE(TextTable::load_bytes(file.data(), static_cast<int64_t>(file.size()), false));
    struct Case {
        const char* key;
        const char* want;
    };
    // A text equal to its own key is treated like a missing one, so "same" gives the fallback even
    // though the table has an entry for it.
    const Case cases[] = {{"greeting", "Hello"}, {"absent", "Fallback"}, {"same", "Fallback"}};
    for (const Case& c : cases) {
        LocalizedText t;
        t.key.append(c.key);
        t.fallback.append("Fallback");
        FwObject* v = t.provide_value();
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(static_cast<FwBoxedString*>(v)->text.c_str(), c.want) << c.key;
        // provide_value hands its caller a reference, which is given back here.
        v->release();
    }
    LocalizedTextConverter f;
    ASSERT_TRUE(f.convert(nullptr, nullptr, str("greeting"), &out_));
    EXPECT_STREQ(static_cast<FwBoxedString*>(out_)->text.c_str(), "Hello");
    // The table is global, so it is unloaded to keep these texts out of other tests.
    TextTable::unload();
}
}  // namespace

#include "objects/ui/fw_named_proxy.h"
#include "render/resource_registry.h"

namespace {
TEST(ImageLookupByName, NamesLoseTheExtensionAndProxiesHoldTheirResource) {
    // Only a final extension goes: one inside the name (a folder's, a doubled one) is part of it.
    EXPECT_EQ(fw_image_resource_name("UI/Icons/Star.png.png"), "ui/icons/star.png");
    // The ending is looked for at the very end of the name, so set.png stays when it is a folder;
    // only the letter case changes there.
    EXPECT_EQ(fw_image_resource_name("ui/set.png/crest"), "ui/set.png/crest");
    EXPECT_EQ(fw_image_resource_name("ui/Set.PNG/crest.Png"), "ui/set.png/crest");
    // A closing extension of the image or of its texture file goes in any case.
    for (const char* name : {"a.PNG", "a.dds", "A.DdS", "a.png"}) EXPECT_EQ(fw_image_resource_name(name), "a") << name;
    EXPECT_EQ(fw_image_resource_name("a.dds.x"), "a.dds.x");
    EXPECT_EQ(fw_image_resource_name("a.dds.dds"), "a.dds");
    // Long names are cut: 300 characters come out as 261.
    EXPECT_EQ(fw_image_resource_name(std::string(300, 'x').c_str()).size(), 261u);
    ResourceRegistry registry(nullptr);
    // The two spellings differ in case and extension but reduce to the same name, so both proxies
    // share one resource.
    FwNamedProxy* a = fw_image_proxy_by_name(&registry, nullptr, "Icons/Star.png");
    FwNamedProxy* b = fw_image_proxy_by_name(&registry, nullptr, "icons/star");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->name()->c_str(), "icons/star");
    NamedResource* r = NamedResource::find_or_load(&registry, "icons/star");
    EXPECT_EQ(r->count, 3);  // both proxies and this lookup
    a->release();
    b->release();
    EXPECT_EQ(r->count, 1);
    NamedResource::release(&registry, r);
    // Once the extension is taken off, no name is left, and no proxy is made.
    EXPECT_EQ(fw_image_proxy_by_name(&registry, nullptr, ".png"), nullptr);
}

TEST(ImageLookupByName, SizeFromTheMarkerOnUnderTheImageRoot) {
    ResourceRegistry registry(nullptr);
    NamedResource* r = NamedResource::find_or_load(&registry, "assets/interface/images/hud/star");
    r->width = 64;
    r->height = 32;
    const FwImageSize s = fw_image_size_by_name(&registry, "pack://IMAGES/HUD/Star.png");
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 32);
    EXPECT_EQ(r->count, 1);  // the lookup's reference was given back
    // Without the marker the name is not placed under the root, and the size is 0 by 0.
    const FwImageSize none = fw_image_size_by_name(&registry, "hud/star.png");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    NamedResource::release(&registry, r);
}
}  // namespace

#include "objects/ui/fw_stream_adapter.h"
#include "tests/game/data/memory_device.h"

namespace {
TEST(FwStreamAdapter, ReadsAdvanceTheCachedPositionAndCloseOnce) {
    MemoryFiles files;
    files.files["ui/a.layout"] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(fw_open_stream(&files, "ui/missing"), nullptr);
    FwStreamAdapter* s = fw_open_stream(&files, "ui/a.layout");
    ASSERT_NE(s, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(s->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(s->position(), 2);
    // Position 4 of 5 bytes leaves one to read, so asking for 8 returns 1.
    s->set_position(4);
    EXPECT_EQ(s->read(buffer, 8), 1);
    EXPECT_EQ(buffer[0], 'e');
    EXPECT_EQ(s->read(buffer, 8), 0);  // at the end
    // Reaching the end is not final: moving back makes the stream readable again.
    s->set_position(1);
    EXPECT_EQ(s->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    s->close();
    EXPECT_EQ(files.closes, 1);
    // After close() the object can still be called until its release: reads return 0 and the
    // position is -1.
    EXPECT_EQ(s->read(buffer, 2), 0);
    EXPECT_EQ(s->position(), -1);
    s->release();
    EXPECT_EQ(files.closes, 1);  // the destructor does not close again
}
}  // namespace
