// The fixed names of material binding: presets chosen by technique names, alternative techniques,
// the option pass, slot-name markers with their path suffixes and shared constant blocks.
#include <cstring>
#include <string>
#include <vector>

#include "render/material.h"
#include "render/material_blob.h"
#include "render/material_rules.h"
#include "render/render_state_presets.h"
#include "render/resource_registry.h"
#include "tests/render/execution_fixture.h"

namespace {

// The rewrite works inside the caller's buffer. A replacement is never longer than its marker, so
// the text stays the same length or shrinks: "detail%tier" has 11 characters and becomes the 10 of
// "detailhigh". The suffix is a separate result, and "a$q_only" shows the two are independent: the
// name stays as it was, yet "_q" is returned.
TEST(MaterialSlotMarkers, RewriteSlotNamesAndGiveTheirSuffix) {
    const struct {
        const char* in;
        const char* out;
        const char* suffix;
    } cases[] = {
        {"albedo$qqq", "albedohigh", "_q"},        // in place, 4 characters over 4
        {"a$qqq_b$qqq", "ahigh_bhigh", "_q"},       // every occurrence
        {"a$q_only", "a$q_only", "_q"},             // the marker alone: nothing to overwrite
        {"detail%tier", "detailhigh", "_t"},        // 5 characters replaced by 4
        {"%tier_%tier_x", "high_high_x", "_t"},
        {"$qqq%tier", "high%tier", "_q"},           // the first marker wins
        {"plain", "plain", nullptr},
    };
    // Each name is copied into a writable array first, because the function edits its argument and
    // the table entries are string literals.
    for (const auto& c : cases) {
        char buffer[kSlotNameBufferSize];
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        const char* suffix = material_rewrite_slot_name(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
        // A null suffix means the name has no marker. Both sides turn null into "(none)", so that
        // case compares and prints like ordinary text.
        EXPECT_STREQ(suffix ? suffix : "(none)", c.suffix ? c.suffix : "(none)") << c.in;
    }
}

// Three matchers with different rules. The first takes a pattern with a star and respects case,
// the second looks for its second argument inside the first and ignores case, the third wants the
// whole text equal. "edito" fails because it is one letter and an underscore short of "editor_".
TEST(MaterialNameTests, EngineMatchesOfNames) {
    EXPECT_TRUE(str_match_a("rock_twosided", "*_twosided"));
    EXPECT_FALSE(str_match_a("Rock_TwoSided", "*_twosided"));  // case counts
    EXPECT_TRUE(str_match_b("MY_EDITOR_grid", "editor_"));      // contained, without case
    EXPECT_FALSE(str_match_b("edito", "editor_"));
    EXPECT_TRUE(str_equals("a", "a"));
    EXPECT_FALSE(str_equals("a", "ab"));
}

// All techniques in this library have the same passes, layout, slots and options, so a difference
// between two materials can come only from the technique name, the options or the variant flag.
// Tests build materials with material(), compare the instances, and hand the blobs back with
// release_blobs(); TearDown destroys the instances.
class MaterialRulesTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        // One 16-byte buffer, added once; the lambda captures its index, and every technique's
        // layout refers to it.
        const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(16, 0));
        // Passes 0 and 4 have variants: layer bits 0 and 4 (bit 4 is one of the static masks).
        auto technique = [&](const char* name) {
            ShaderLibraryWriter::Technique t;
            t.name = name;
            t.passes = {{{0, 0}}, {}, {}, {}, {{0, 0}}};
            t.layouts = {{"SceneShared", 2, cb, {{"sun", 0}}}};
            // Slot names carry markers here, so a material has to supply textures under the
            // rewritten names, "albedohigh" and "detailhigh".
            t.groups = {{"surface", 0, {{"albedo$qqq", 0}, {"detail%tier", 1}}}};
            // The last number is the bit an option controls in option_flags. "not_an_option"
            // differs from the others in its first number, 0 instead of 1, and its bit 0x40 is not
            // set even when a material asks for it.
            t.options = {{1, "keep_layers", 0x1}, {1, "no_highlight", 0x2}, {1, "tint", 0x4},    {1, "tinted", 0x8},
                         {1, "editor_grid", 0x10}, {1, "two_sided", 0x20}, {0, "not_an_option", 0x40}};
            w.add_technique(t);
        };
        // "skinned" needs its two companions in the library: the variant flag leads to
        // "skinned_variant" and the alternate option to "skinned_alternate".
        for (const char* name : {"water", "lit_transparent", "skinned", "skinned_variant", "skinned_alternate", "crowd_glow"})
            technique(name);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
        g_material_texture_lookup = lookup;
        // The list is static and outlives a test, so paths left by an earlier one must go.
        seen_paths().clear();
    }
    void TearDown() override {
        for (MaterialInstance* m : made_) {
            // The destructor is called by hand and the memory goes back to the engine heap; a
            // plain delete would pass it to a different allocator. This happens before the
            // material system shuts down. A test may already have called release(), which leaves
            // the object itself for this loop.
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        made_.clear();
        // The table is global and may still point at a block on a finished test's stack; a fresh
        // value drops that pointer.
        g_shared_constant_blocks = SharedConstantBlocks{};
        material_system_shutdown(device_);
        g_material_texture_lookup = nullptr;
        ExecutionTest::TearDown();
    }
    // The lookup hook is a plain function pointer with no access to the fixture object, so the
    // recorded paths live in a function-local static.
    static std::vector<std::string>& seen_paths() {
        static std::vector<std::string> paths;
        return paths;
    }
    // Records the final path, suffix included, and answers null, so slots stay without a texture
    // and no reference has to be returned.
    static MaterialTexture* lookup(NameHandle* path) {
        seen_paths().push_back(path->c_str());
        return nullptr;
    }
    // One material of technique `tech` with the options given, bound through a registry.
    MaterialInstance* material(const char* tech, std::vector<std::pair<std::string, uint32_t>> options, bool variant = false,
                               std::vector<std::pair<std::string, std::string>> textures = {}) {
        MaterialBlobWriter w;
        w.add({"m", tech, std::move(textures), {}, std::move(options)});
        // Every material is called "m", so each gets its own file ("mat0", "mat1" and so on) and
        // its own registry; the equal names never meet in one table.
        const std::string file = "mat" + std::to_string(files_added_++);
        files_.add_file(file, w.build());
        auto registry = std::make_unique<ResourceRegistry>(&files_);
        Name blob_name(file.c_str()), m("m");
        BlobResource* blob = registry->acquire_blob(blob_name.get());
        registry->poll_blob(blob, true, true);
        MaterialInstance* instance = registry->create_material_instance(m.get(), nullptr, variant);
        if (instance) made_.push_back(instance);
        // The instance keeps its blob: the registry and blob live as long as the test.
        registries_.push_back(std::move(registry));
        // Both vectors grow together: blob i came from registry i, and release_blobs() depends on
        // that pairing.
        blobs_.push_back(blob);
        return instance;
    }
    // Meant for the end of a test. It empties blobs_ but not registries_, so blobs added
    // afterwards would no longer share an index with their registry.
    void release_blobs() {
        for (size_t i = 0; i < blobs_.size(); ++i) registries_[i]->release_blob(blobs_[i], true);
        blobs_.clear();
    }
    std::vector<const RenderStateBlock*> presets_of(const MaterialInstance* m) {
        return {m->presets.items, m->presets.items + m->presets.count};
    }
    const RenderStateBlock* blend(int i) { return RenderStatePresets::instance(device_)->blocks[i]; }
    const RenderStateBlock* depth(int i) { return DepthStatePresets::instance(device_)[i]; }
    const RenderStateBlock* raster(int i) { return RasterStatePresets::instance(device_)[i]; }

    // Must stay declared before registries_. Members are destroyed in reverse order, and each
    // registry was given a pointer to this service.
    MemoryFileReadService files_;
    int files_added_ = 0;
    std::vector<std::unique_ptr<ResourceRegistry>> registries_;
    std::vector<BlobResource*> blobs_;
    std::vector<MaterialInstance*> made_;
};

// Presets are compared by address, and both order and duplicates count. "crowd_glow" matches in
// both stages and gets raster(0) twice, so a repeated preset is not merged.
TEST_F(MaterialRulesTest, TechniqueNamesChoosePresetsInTwoStages) {
    const struct {
        const char* name;
        std::vector<const RenderStateBlock*> expected;
    } cases[] = {
        {"water", {blend(10), depth(2)}},
        {"crowd_glow", {raster(0), blend(7), depth(5), raster(0)}},  // one rule of each stage
        {"rock_transparent", {blend(7), depth(1)}},
        {"Grass_long", {raster(0)}},                                 // prefix without case
        {"glass", {depth(1), blend(11)}},
        {"glass_fade", {blend(7), raster(0)}},                       // "glass" is exact only
        {"opaque", {}},
        {"post_nocull", {raster(0)}},
        {"_nocull", {raster(0)}},
        {"nocull", {}},
        {"skyline", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const RenderStateBlock* out[8] = {};
        const int32_t n = material_rule_presets(c.name, device_, out, 8);
        EXPECT_EQ(std::vector<const RenderStateBlock*>(out, out + n), c.expected) << c.name;
    }
    const RenderStateBlock* out[2] = {};
    // The same name yields four presets when there is room for eight; with room for two the count
    // stops at 2.
    EXPECT_EQ(material_rule_presets("crowd_glow", device_, out, 2), 2);  // room decides
}

TEST_F(MaterialRulesTest, BindingAppliesPresetsAndAlternativeTechniques) {
    MaterialInstance* water = material("water", {});
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(presets_of(water), (std::vector<const RenderStateBlock*>{blend(10), depth(2)}));
    // The library part after the separator is what the rules see.
    MaterialInstance* separated = material("scene/lit_transparent", {});
    EXPECT_EQ(presets_of(separated), (std::vector<const RenderStateBlock*>{blend(7), depth(1)}));

    // Materials that name the alternative techniques directly supply the pointers the redirected
    // "skinned" materials are compared with.
    const ShaderTechnique* variant_tech = material("skinned_variant", {})->technique;
    const ShaderTechnique* alternate_tech = material("skinned_alternate", {})->technique;
    MaterialInstance* v = material("skinned", {}, true);
    MaterialInstance* plain = material("skinned", {});
    ASSERT_NE(variant_tech, nullptr);
    EXPECT_EQ(v->technique, variant_tech);
    EXPECT_EQ(v->technique_block, variant_tech->block());
    EXPECT_NE(plain->technique, variant_tech);
    // The alternate option: off keeps the technique found by name, on takes the alternative.
    MaterialInstance* off = material("skinned", {{"alternate", 0}});
    MaterialInstance* on = material("skinned", {{"alternate", 1}});
    EXPECT_EQ(off->technique, plain->technique);
    EXPECT_EQ(on->technique, alternate_tech);
    release_blobs();
}

TEST_F(MaterialRulesTest, OptionPassSetsBitsLayersFlagsAndPresets) {
    // Layer bit 4 is one of the static masks: cleared unless kept.
    MaterialInstance* plain = material("lit_transparent", {});
    // The passes give bits 0 and 4, which is 0x11; without keep_layers this technique loses bit 4
    // and 0x1 remains.
    EXPECT_EQ(plain->layer_mask, 0x1u);
    EXPECT_EQ(plain->flags & 1, 1);
    EXPECT_EQ(material("water", {})->layer_mask, 0x11u);  // this technique keeps its layers

    MaterialInstance* kept = material("lit_transparent", {{"keep_layers", 1}});
    EXPECT_EQ(kept->layer_mask, 0x11u);
    EXPECT_EQ(kept->option_flags, 0x1u);
    EXPECT_EQ(kept->flags & 1, 0);

    MaterialInstance* m = material("lit_transparent",
                                   {{"no_highlight", 1}, {"tinted", 1}, {"editor_grid", 1}, {"two_sided", 1}, {"not_an_option", 1}});
    EXPECT_EQ(m->option_flags, 0x2u | 0x8u | 0x4u | 0x20u);  // the editor option is skipped; tinted turns on tint
    EXPECT_EQ(m->flags & 1, 0);
    // The two presets from the technique name come first, and the one the options bring is
    // appended after them.
    EXPECT_EQ(presets_of(m), (std::vector<const RenderStateBlock*>{blend(7), depth(1), raster(0)}));
    // A zero value clears a bit an earlier option set.
    MaterialInstance* cleared = material("lit_transparent", {{"tint", 1}, {"tint", 0}});
    EXPECT_EQ(cleared->option_flags, 0u);
    release_blobs();
}

TEST_F(MaterialRulesTest, SlotMarkersPickTexturesAndSuffixTheirPaths) {
    // The third texture uses the raw slot name from the library. It matches nothing, because slots
    // are compared after their names were rewritten, so "tex/raw" is never looked up.
    material("lit_transparent", {}, false, {{"albedohigh", "tex/rock"}, {"detailhigh", "tex/grain"}, {"albedo$qqq", "tex/raw"}});
    EXPECT_EQ(seen_paths(), (std::vector<std::string>{"tex/rock_q", "tex/grain_t"}));
    release_blobs();
}

TEST_F(MaterialRulesTest, LayoutsNamedLikeASharedBlockUseIt) {
    MaterialInstance* before = material("water", {});
    EXPECT_EQ(before->constant_blocks.count, 0);  // slot 2 gets no private block
    // This block lives on the stack. TearDown runs after it is gone, which is why the material
    // using it is released inside the test.
    ConstantBlock shared{};
    shared.name = "SceneShared";
    // Blocks are matched while a material is being bound, so the block has to be in the table
    // before the second material is made.
    ASSERT_TRUE(g_shared_constant_blocks.add(&shared));
    MaterialInstance* m = material("water", {});
    ASSERT_EQ(m->constant_blocks.count, 1);
    EXPECT_EQ(m->constant_blocks.items[0].block, &shared);
    EXPECT_EQ(m->constant_blocks.items[0].owned, 0);
    EXPECT_EQ(m->constant_blocks.items[0].has_private_data, 0);
    m->release();  // the shared block is not the instance's to destroy
    EXPECT_STREQ(shared.name, "SceneShared");
    release_blobs();
}

}  // namespace
