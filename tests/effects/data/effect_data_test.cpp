// Effect data: resource lists loaded and unloaded through the setting's loaders, and reloads in
// place from images and files.
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/data/effect_data.h"
#include "effects/data/effect_node.h"
#include "tests/effects/data/effect_fakes.h"
#include "tests/effects/data/effect_file_writer.h"

using namespace effect_test;

namespace {

// Runs effects built from generated file images against fake loaders and a fake manager, so that
// each load, unload, lock and reference count can be checked by value. SetUp points the manager's
// setting at the loaders the fixture owns; create then turns a file description into bytes and
// into an effect, and reload feeds a second image to the same effect. Each test releases its
// effect before it ends, while the loaders and the manager still exist.
class EffectDataTest : public testing::Test {
protected:
    void SetUp() override {
        manager.setting.texture_loader = &textures;
        manager.setting.model_loader = &models;
        manager.setting.sound_loader = &sounds;
        manager.setting.effect_loader = &files;
    }
    EffectData* create(const FileDesc& f) {
        bytes = write_effect_file(f);
        return EffectData::create(&manager, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // The image is local and is gone when this returns, unlike the one create leaves in bytes.
    bool reload(EffectData* e, const FileDesc& f, NameHandle* path = nullptr) {
        const std::vector<uint8_t> image = write_effect_file(f);
        return e->reload_own(image.data(), static_cast<int32_t>(image.size()), path);
    }

    FakeManager manager;
    FakeTextureLoader textures;
    FakeModelLoader models;
    FakeSoundLoader sounds;
    FakeEffectLoader files;
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST_F(EffectDataTest, LoadsEveryListThroughItsLoaderAndUnloadsAtTheEnd) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(manager.refs, 1);
    EXPECT_FLOAT_EQ(e->caller_scale, 1.0f);
    EXPECT_FLOAT_EQ(e->get_magnification(), 2.0f);
    const std::vector<std::string> names = {"Texture/Spark.png", "Texture/Smoke.png", "Texture/Glow.png",
                                            "Texture/Wave.png"};
    EXPECT_EQ(textures.loaded, names);
    // The kinds follow the lists: 0 for the two colour textures, 1 for the secondary one, 2 for
    // the distortion one.
    EXPECT_EQ(textures.kinds, (std::vector<int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(models.loaded, std::vector<std::string>{"model/rock.mdl"});
    // The fake texture handles count up from 1 across all three lists, so Spark is 1, Smoke 2,
    // Glow 3 and Wave 4; model handles start at 100.
    EXPECT_EQ(e->get_texture(1), reinterpret_cast<void*>(2));
    EXPECT_EQ(e->get_secondary_texture(0), reinterpret_cast<void*>(3));
    EXPECT_EQ(e->get_distortion_texture(0), reinterpret_cast<void*>(4));
    EXPECT_EQ(e->get_model(0), reinterpret_cast<void*>(100));
    EXPECT_EQ(e->get_sound(0), nullptr);  // sounds are not loaded here
    EXPECT_EQ(e->get_root()->get_child(0)->get_effect(), e);

    NameHandle* n = StringPool::instance().intern("burst");
    e->set_name(n);
    // The test gives back its own reference first, so the name read next must not depend on it.
    name_release(n);
    EXPECT_STREQ(e->get_name(), "burst");
    EXPECT_EQ(e->add_ref(), 2);
    // The count goes from 1 to 2 and back to 1 without unloading anything; only the release that
    // reaches 0 unloads the lists and drops the manager's reference. The effect must not be
    // touched after that.
    EXPECT_EQ(e->release(), 1);
    EXPECT_TRUE(textures.unloaded.empty());
    EXPECT_EQ(e->release(), 0);
    EXPECT_EQ(textures.unloaded, (std::vector<intptr_t>{1, 2, 3, 4}));
    EXPECT_EQ(models.unloaded, std::vector<intptr_t>{100});
    EXPECT_EQ(manager.refs, 0);
}

TEST_F(EffectDataTest, OlderFilesAnswerSecondaryTexturesFromTheColourList) {
    EffectData* e = create(full_file(8));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_secondary_texture_count(), 0);
    EXPECT_EQ(e->get_distortion_texture_count(), 0);
    EXPECT_EQ(e->get_secondary_texture(1), e->get_texture(1));
    EXPECT_EQ(e->get_distortion_texture(0), e->get_texture(0));
    // Without this check the two comparisons above would also pass if every texture were null.
    EXPECT_NE(e->get_texture(0), nullptr);
    e->release();

    // Without loaders every resource stays null.
    manager.setting.texture_loader = nullptr;
    // The loaders are cleared only after the first effect is released, because unloading goes
    // through them as well.
    manager.setting.model_loader = nullptr;
    e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_texture(0), nullptr);
    EXPECT_EQ(e->get_model(0), nullptr);
    e->release();
}

TEST_F(EffectDataTest, ReloadingTheSameImageKeepsEveryResourceAndCallsNoLoader) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    EffectNode* old_root = e->get_root();
    const size_t loads = textures.loaded.size();
    // The result is false although the reload takes place, so the checks below, not the return
    // value, show that it worked.
    EXPECT_FALSE(reload(e, full_file(13)));
    EXPECT_EQ(manager.begins, 1);
    EXPECT_EQ(manager.ends, 1);
    EXPECT_EQ(manager.locked, 0);
    EXPECT_EQ(textures.loaded.size(), loads);
    EXPECT_EQ(models.loaded.size(), 1u);
    EXPECT_TRUE(textures.unloaded.empty());
    EXPECT_EQ(e->get_texture(0), reinterpret_cast<void*>(1));
    EXPECT_EQ(e->get_distortion_texture(0), reinterpret_cast<void*>(4));
    EXPECT_EQ(e->get_model(0), reinterpret_cast<void*>(100));
    for (int32_t l = 0; l < kEffectListCount; ++l) EXPECT_EQ(e->parked_count(static_cast<EffectListIndex>(l)), 0);
    EXPECT_NE(e->get_root(), nullptr);
    // The node tree is rebuilt even from an identical image, so a node pointer taken before a
    // reload must not be used after it. The old root is only compared here, never read.
    EXPECT_NE(e->get_root(), old_root);
    EXPECT_EQ(e->get_root()->get_child(5)->get_child(0)->get_effect(), e);
    EXPECT_FLOAT_EQ(e->get_magnification(), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<EffectNode*>(e->get_root()->get_child(0))->translation.fixed.x, 2.0f);
    e->release();
    EXPECT_EQ(textures.unloaded.size(), 4u);
}

TEST_F(EffectDataTest, ReloadParksDroppedResourcesAndLeavesNewNamesEmpty) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    FileDesc changed = full_file(13);
    // The list was Spark (1), Smoke (2). Smoke moves to index 0 and keeps handle 2, Fresh has no
    // handle to take, and Spark is left over.
    changed.lists[0] = {u"Texture/Smoke.png", u"Texture/Fresh.png"};
    reload(e, changed);
    EXPECT_EQ(e->get_texture(0), reinterpret_cast<void*>(2));  // taken back from the cache
    EXPECT_EQ(e->get_texture(1), nullptr);                     // no loader runs during a reload
    EXPECT_EQ(textures.loaded.size(), 4u);
    EXPECT_EQ(e->parked_count(kEffectListColourTextures), 1);  // Spark waits in the cache
    EXPECT_TRUE(textures.unloaded.empty());
    e->release();
    // Spark goes when the cache is emptied; the others with their lists.
    std::vector<intptr_t> unloaded = textures.unloaded;
    // Sorted because the cache and the lists are emptied separately, and the order between them is
    // not what is tested.
    std::sort(unloaded.begin(), unloaded.end());
    EXPECT_EQ(unloaded, (std::vector<intptr_t>{1, 2, 3, 4}));
}

TEST_F(EffectDataTest, ReloadKeepsWhatAnOlderImageLacks) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    reload(e, full_file(12));
    EXPECT_EQ(e->get_version(), 12);
    EXPECT_EQ(e->node_count, 5);
    EXPECT_EQ(e->back_node_count, 2);
    EXPECT_EQ(e->culling_shape, 1);
    // This reload starts from what the previous one left, so the culling values have to survive
    // two reloads in a row.
    reload(e, full_file(8));
    EXPECT_EQ(e->get_version(), 8);
    EXPECT_EQ(e->culling_shape, 1);
    EXPECT_FLOAT_EQ(e->culling_radius, 10.0f);
    EXPECT_FLOAT_EQ(e->culling_center.z, 3.0f);
    EXPECT_EQ(e->random_seed, -1);
    e->release();
}

TEST_F(EffectDataTest, ABadImageLeavesTheEffectAsItWas) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    EffectNode* root = e->get_root();
    FileDesc bad = full_file(13);
    // This image is complete but has a node type that is refused; the next one is three bytes
    // short. Both, and the null image, must be turned down before the manager's begin is called,
    // which leaves the root, textures and cache untouched.
    bad.root.children[3].type = 1;
    std::vector<uint8_t> cut = write_effect_file(full_file(13));
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(reload(e, bad));
    EXPECT_FALSE(e->reload_own(cut.data(), static_cast<int32_t>(cut.size()), nullptr));
    EXPECT_FALSE(e->reload_own(nullptr, 0, nullptr));
    EXPECT_EQ(manager.begins, 0);
    EXPECT_EQ(e->get_root(), root);
    EXPECT_EQ(e->get_texture(1), reinterpret_cast<void*>(2));
    EXPECT_EQ(e->get_texture_count(), 2);
    EXPECT_EQ(e->reload_cache, nullptr);
    EXPECT_TRUE(textures.unloaded.empty());
    e->release();

    // Without an owner there is no manager to reload with: nothing happens.
    const std::vector<uint8_t> image = write_effect_file(full_file(13));
    // Creation works without a manager, but both ways of reloading must then leave the root in
    // place.
    EffectData* orphan = EffectData::create(nullptr, image.data(), static_cast<int32_t>(image.size()));
    ASSERT_NE(orphan, nullptr);
    root = orphan->get_root();
    EXPECT_FALSE(orphan->reload_own(image.data(), static_cast<int32_t>(image.size()), nullptr));
    EXPECT_FALSE(orphan->reload_own_file("x.efk", nullptr));
    EXPECT_EQ(orphan->get_root(), root);
    orphan->release();
}

TEST_F(EffectDataTest, ReloadFileGivesTheImageBack) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    files.image = write_effect_file(full_file(11));
    NameHandle* base = StringPool::instance().intern("");
    EXPECT_FALSE(e->reload_own_file("fx/burst", base));
    EXPECT_EQ(files.loads, 1);
    ASSERT_EQ(files.given_back.size(), 1u);
    // The loader must get back the very pointer it handed out.
    EXPECT_EQ(files.given_back[0], files.handed_out[0]);
    EXPECT_EQ(e->get_version(), 11);
    EXPECT_EQ(e->get_texture(0), reinterpret_cast<void*>(1));

    files.fail = true;
    EffectNode* root = e->get_root();
    EXPECT_FALSE(e->reload_own_file("fx/missing", base));
    EXPECT_EQ(e->get_root(), root);
    // Still 1 from the first reload: a failed file load stops before the manager is asked to
    // begin.
    EXPECT_EQ(manager.begins, 1);
    name_release(base);
    e->release();
}

TEST_F(EffectDataTest, ABasePathPrefixesEveryFullName) {
    EffectData* e = create(full_file(13));
    ASSERT_NE(e, nullptr);
    NameHandle* path = StringPool::instance().intern("fx/");
    e->load_resources(path);  // unloads, then loads with the new prefix
    name_release(path);
    EXPECT_EQ(textures.unloaded.size(), 4u);
    // The prefix is joined as it stands, so the path has to bring its own slash. The loaded list
    // keeps growing across loads, so its last entry belongs to the second one.
    EXPECT_EQ(textures.loaded.back(), "fx/Texture/Wave.png");
    EXPECT_EQ(models.loaded.back(), "fx/model/rock.mdl");
    e->release();
}
