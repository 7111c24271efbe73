/*
 * Drives an appearance through its whole cycle against fake owner, environment, rig and compositor
 * queue. set_texts records a change, begin_rebuild turns it into a model once the owner allows it,
 * and textures, morphs, composite and cloth are then built on top of that. When the rig is ready
 * its pose is copied, and evaluate_rig consumes the copy. The tests play the owner and the
 * renderer by hand, setting counters, marking textures ready and giving back references, so the
 * order of these steps matters. Reference counts and the fakes' counters show who still holds
 * what.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/joint_chains.h"
#include "appearance_fakes.h"
#include "platform/services/service_registry.h"
#include "render/pose.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using namespace appearance_test;

TEST(CharacterAppearance, SetTextsDetectsChangesAndEnvironmentCounters) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    const AppearanceText t1 = text("kit", {{"h", 1.0f}});
    const AppearanceText t2 = text("kit", {{"h", 2.0f}});
    const AppearanceText t1_tag = text("kat", {{"h", 1.0f}});
    EXPECT_TRUE(a.set_texts(t1, t2));
    // Clearing the flag by hand stands in for a rebuild, so the next call shows whether an
    // unchanged pair sets it again.
    a.dirty = 0;
    EXPECT_FALSE(a.set_texts(t1, t2));  // same texts, same version
    EXPECT_EQ(a.dirty, 0);
    EXPECT_TRUE(a.set_texts(t1_tag, t2));  // new tag over equal bytes
    a.dirty = 0;
    // The texts stay the same from here on: a moved environment version is enough to report a
    // change, and the new version is remembered so that the following call reports none.
    r.environment.version_value = 3;
    EXPECT_TRUE(a.set_texts(t1_tag, t2));
    EXPECT_EQ(a.environment_version, 3);
    a.dirty = 0;
    EXPECT_FALSE(a.set_texts(t1_tag, t2));
    // The number of sources is compared separately from the version, which is still 3.
    r.environment.sources = 1;
    EXPECT_TRUE(a.set_texts(t1_tag, t2));
    EXPECT_STREQ(a.applied_text_a.tag, "kat");
    EXPECT_FLOAT_EQ(appearance_text_read_float(a.applied_text_b, "h", 0.0f), 2.0f);
}

TEST(CharacterAppearance, InstanceNamesDiffer) {
    Rig r1, r2;
    EXPECT_NE(r1.appearance->instance_name, r2.appearance->instance_name);
    EXPECT_NE(std::strcmp(r1.appearance->instance_name->c_str(), r2.appearance->instance_name->c_str()), 0);
}

// Walks through three separate reasons to be busy: a change not yet built, a bound texture that is
// not ready, and an owner still drawing the model.
TEST(CharacterAppearance, BusyFromChangeUntilTexturesReady) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    EXPECT_FALSE(a.is_busy());
    ASSERT_TRUE(a.set_texts(text("kit", {{"h", 1.0f}}), text("kit", {})));
    EXPECT_TRUE(a.is_busy());
    r.owner.limit = 5;  // records 0, limit 5: the rebuild may run
    ASSERT_TRUE(a.begin_rebuild());
    EXPECT_FALSE(a.begin_rebuild());  // nothing pending the second time
    FakeTexture tex;
    MaterialParamSet* set = a.param_set("body");
    ASSERT_TRUE(a.bind_texture(set, "body", "diffuse", &tex));
    EXPECT_TRUE(a.is_busy());
    EXPECT_FALSE(a.material_ready_by_name("body"));
    EXPECT_TRUE(a.material_ready_by_name("nothing"));  // no set: ready
    tex.ready = true;
    EXPECT_FALSE(a.is_busy());
    // The textures are ready by now, so only the owner's use of the model can make the appearance
    // busy again.
    r.owner.drawn = a.model;
    EXPECT_TRUE(a.is_busy());
    r.owner.drawn = nullptr;
    // Gives back the reference bind_texture took on the texture and returns the model to the
    // owner.
    a.release_built_state();
    EXPECT_EQ(tex.references, 0);
    EXPECT_EQ(r.owner.models_released, 1);
    EXPECT_EQ(a.model, nullptr);
}

// Lifts the three conditions for a rebuild one at a time. A refused attempt must keep the change
// pending, because the last call succeeds without another set_texts.
TEST(CharacterAppearance, RebuildWaitsForOwnerAndPendingReleases) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {}), text("kit", {}));
    r.owner.limit = 0;  // count equals the second counter
    EXPECT_FALSE(a.begin_rebuild());
    r.owner.limit = 4;
    r.owner.records = 2;  // a draw record is queued
    EXPECT_FALSE(a.begin_rebuild());
    r.owner.records = 0;
    FakeTexture old;
    // The count is set by hand to stand for the reference the pending list holds, which
    // release_pending_textures then drops to 0.
    old.references = 1;
    a.pending_release.push_back(&old);
    EXPECT_FALSE(a.begin_rebuild());
    a.release_pending_textures();
    EXPECT_EQ(old.references, 0);
    EXPECT_TRUE(a.begin_rebuild());
    // The three refused attempts are not counted as builds.
    EXPECT_EQ(a.build_count, 1);
    ASSERT_NE(a.model, nullptr);
    EXPECT_EQ(a.model->seed[3], 13u);
    EXPECT_STREQ(a.source_text_a.tag, "kit");  // script-visible texts synchronised
}

TEST(CharacterAppearance, FindTextureTakesLastMatchWithReference) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    FakeTexture first, second, other;
    MaterialParamSet* set = a.param_set("body");
    a.bind_texture(set, "body", "diffuse", &first);
    a.bind_texture(set, "body", "normal", &other);
    // The same group and name are bound a second time. The list keeps both entries, and each holds
    // a reference to its texture.
    a.bind_texture(set, "body", "diffuse", &second);
    TextureResource* t = a.find_texture("body", "body", "diffuse");
    EXPECT_EQ(t, &second);
    // One reference belongs to the binding and one was added by find_texture for its caller.
    EXPECT_EQ(second.references, 2);
    EXPECT_EQ(a.find_texture("body", "legs", "diffuse"), nullptr);
    EXPECT_EQ(a.find_texture("arms", "body", "diffuse"), nullptr);
    EXPECT_EQ(a.find_texture("body", "body", "missing"), nullptr);
    // Gives back the caller's reference by hand; without this the total after release_built_state
    // would be 1, not 0.
    --second.references;
    a.release_built_state();
    EXPECT_EQ(first.references + second.references + other.references, 0);
}

// A parameter set takes 12 textures and the cloth list 7 names. What does not fit is refused
// without disturbing the list, and both kinds of refusal add to one counter.
TEST(CharacterAppearance, FullListsDropAndReport) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    MaterialParamSet* set = a.param_set("body");
    // A null texture still takes up a slot, so the limit can be reached without real textures.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(a.bind_texture(set, "g", ("t" + std::to_string(i)).c_str(), nullptr));
    EXPECT_FALSE(a.bind_texture(set, "g", "t12", nullptr));
    Name cloth("cape");
    // The same name is added each time: the list does not merge duplicates.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(a.add_cloth_name(cloth.get()));
    EXPECT_FALSE(a.add_cloth_name(cloth.get()));
    EXPECT_EQ(a.dropped_items, 2);
    EXPECT_EQ(a.cloth_names.count, 7);
}

// FNV-1a of the name bytes, then the 4 weight bytes, written out by hand for one morph
// ("ab", 0.5f = 0x3F000000).
uint32_t reference_hash_ab_half() {
    uint32_t h = 0x811c9dc5u;
    const uint8_t bytes[] = {'a', 'b', 0x00, 0x00, 0x00, 0x3F};
    // The XOR has to come before the multiplication, as FNV-1a demands, and the product is meant
    // to wrap at 32 bits.
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// A weight is looked up in the texts by its source key. One as small as 0.0005 and one whose key
// is absent are both left out of the list and of the hash, so only "ab" counts.
TEST(CharacterAppearance, MorphWeightsAndHash) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    a.set_texts(text("kit", {{"src_ab", 0.5f}, {"src_tiny", 0.0005f}}), text("kit", {}));
    Name ab("ab"), tiny("tiny"), missing("gone"), src_ab("src_ab"), src_tiny("src_tiny"), src_missing("src_missing");
    // Each pair holds the morph's name first and then the text key its weight is read from.
    const MorphSource list[] = {{ab.get(), src_ab.get()}, {tiny.get(), src_tiny.get()}, {missing.get(), src_missing.get()}};
    EXPECT_EQ(a.compute_morph_weights(list, 3), reference_hash_ab_half());
    EXPECT_FLOAT_EQ(a.morph_weight("ab"), 0.5f);
    EXPECT_FLOAT_EQ(a.morph_weight("tiny"), 0.0f);
    EXPECT_EQ(a.morph_weights.count, 1);
    // Starting at list + 1 skips "ab". With no byte mixed in, the hash stays at the FNV starting
    // value.
    EXPECT_EQ(a.compute_morph_weights(list + 1, 2), 0x811c9dc5u);  // nothing passes

    EXPECT_TRUE(a.update_morphs(list, 3, false));
    EXPECT_FALSE(a.update_morphs(list, 3, false));  // same weights, same hash
    // With the stored hash cleared, the false result below cannot come from matching weights; it
    // has to come from the flag, which also empties the list.
    a.morph_hash = 0;
    EXPECT_FALSE(a.update_morphs(list, 3, true));  // morphs off
    EXPECT_EQ(a.morph_weights.count, 0);
}

TEST(CharacterAppearance, TextureFormatBySelector) {
    EXPECT_EQ(appearance_texture_format(0), 42);
    for (uint8_t s : {1, 2, 3}) EXPECT_EQ(appearance_texture_format(s), 51);
    // While this object lives, a fatal error is thrown as an exception, so the unsupported
    // selector can be tested without ending the process.
    FatalThrows guard;
    EXPECT_THROW(appearance_texture_format(4), std::runtime_error);
}

// The ring has 256 slots. Job 257 (index 256) wraps round to slot 0 and replaces the first job,
// while the counter goes on to 257 and is not reduced to a slot number.
TEST(CharacterAppearance, JobRingWraps) {
    AppearanceJobRing ring;
    AppearanceTextureJob jobs[257];
    int32_t last = -1;
    for (auto& j : jobs) last = ring.queue(&j);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(ring.slots[0], &jobs[256]);
    EXPECT_EQ(ring.slots[255], &jobs[255]);
    EXPECT_EQ(ring.counter, 257u);
}

// Shared set-up for texture requests. The cache stands for the one a rebuild uses to share
// textures between sets; a test clears it to act as if a new rebuild had begun.
struct RequestFixture : ::testing::Test {
    Rig r;
    std::unique_ptr<NameHashMap48> cache = std::make_unique<NameHashMap48>();
    Name diffuse{"diffuse"};
    void SetUp() override {
        cache->init(0);
        // Room for 128 textures is reserved up front, the same number at which the test further
        // down sees a request turned away.
        ASSERT_TRUE(cache->reserve(128));
    }
    void TearDown() override { cache->destroy(); }
    CharacterAppearance::TextureRequest request(uint8_t selector) {
        // Height 256 comes before width 512. The last two values say that this is not a custom
        // request and has no custom name.
        return {diffuse.get(), selector, 256, 512, 1, false, nullptr};
    }
};

TEST_F(RequestFixture, OneCacheKeySharesOneTexture) {
    CharacterAppearance& a = *r.appearance;
    // A new set may move the others: take both pointers once both sets exist.
    a.param_set("body");
    MaterialParamSet* legs = a.param_set("legs");
    MaterialParamSet* body = a.param_set("body");
    TextureBinding b1{}, b2{}, b3{};
    TextureResource* t1 = a.request_texture(body, &b1, *cache, request(1));
    TextureResource* t2 = a.request_texture(legs, &b2, *cache, request(1));
    // The same name with another selector is a different texture, so the selector is part of the
    // key. The set is not: body and legs shared t1 above.
    TextureResource* t3 = a.request_texture(body, &b3, *cache, request(0));
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1, t2);
    EXPECT_NE(t1, t3);
    EXPECT_EQ(t1->references, 2);  // one per binding
    ASSERT_EQ(r.owner.made.size(), 2u);
    EXPECT_EQ(r.owner.made[0]->format, 51);
    EXPECT_EQ(r.owner.made[1]->format, 42);
    EXPECT_EQ(r.owner.made[0]->width, 512);  // width r2, height r1
    EXPECT_EQ(r.owner.made[0]->height, 256);
    EXPECT_EQ(b1.size_1, 256);
    EXPECT_EQ(b1.size_2, 512);
    // Two textures were made, so two jobs were queued; the request served from the cache queued
    // none.
    EXPECT_EQ(r.environment.ring.counter, 2u);
    // queued jobs are the loader's: only the bound texture's readiness is left to wait for
    EXPECT_TRUE(a.material_ready(body));
    // Until this point no texture is listed in the set itself, and that list is what
    // material_ready looks at.
    a.bind_texture(body, "body", "diffuse", t1);
    EXPECT_FALSE(a.material_ready(body));
    r.owner.made[0]->ready = true;
    EXPECT_TRUE(a.material_ready(body));
    // Each binding owns one reference, so t1 is given back twice and t3 once.
    for (TextureBinding* b : {&b1, &b2, &b3}) r.owner.release_texture(b->texture);
}

TEST_F(RequestFixture, UnchangedSignatureKeepsTextureAcrossRebuilds) {
    CharacterAppearance& a = *r.appearance;
    MaterialParamSet* body = a.param_set("body");
    TextureBinding b1{}, b2{};
    TextureResource* t1 = a.request_texture(body, &b1, *cache, request(1));
    // With the cache empty, the next request can find its texture only through the record the set
    // kept from the first one.
    cache->clear();
    TextureResource* t2 = a.request_texture(body, &b2, *cache, request(1));
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(r.owner.made.size(), 1u);
    EXPECT_EQ(r.environment.jobs_destroyed, 1);  // the second job was discarded
    EXPECT_EQ(r.environment.layers_lent, 2);
    EXPECT_EQ(r.environment.layers_back, 1);  // with the layer lent to it
    cache->clear();
    // A different signature means the painted result would differ, so the kept request is replaced
    // and a new texture is made for the same name and selector.
    r.environment.next_signature = 99;
    TextureBinding b3{};
    TextureResource* t3 = a.request_texture(body, &b3, *cache, request(1));
    EXPECT_NE(t3, t1);
    EXPECT_EQ(r.environment.jobs_destroyed, 2);  // the replaced request
    for (TextureBinding* b : {&b1, &b2, &b3}) r.owner.release_texture(b->texture);
}

// After a rig evaluation the requests stay, but what their jobs painted with is given back.
TEST_F(RequestFixture, RigEvaluationFreesWhatTheJobsPaintedWithAndKeepsTheRequests) {
    CharacterAppearance& a = *r.appearance;
    static const char* const kJoints[] = {"root", "spine"};
    Pose* rig_pose = Pose::create(NameArg("rig"), 2, kJoints, nullptr, nullptr, false);
    ASSERT_NE(rig_pose, nullptr);
    r.rig.rig_pose = rig_pose;
    a.set_texts(text("kit", {}), text("kit", {}));
    r.owner.limit = 3;
    // The evaluation needs a model, and this is what creates it.
    ASSERT_TRUE(a.begin_rebuild());
    MaterialParamSet* body = a.param_set("body");
    TextureBinding b{};
    TextureResource* t = a.request_texture(body, &b, *cache, request(1));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(body->texture_requests.count, 1);
    AppearanceTextureJob* job = nullptr;
    // The map gives no direct access to its single entry, so the slots are searched for the live
    // one; the stored value is a pointer to the job.
    for (int32_t i = 0; i < body->texture_requests.capacity; ++i)
        if (body->texture_requests.is_live(i)) job = *reinterpret_cast<AppearanceTextureJob**>(body->texture_requests.value_at(i));
    ASSERT_NE(job, nullptr);
    // Both helper types count their destructions through a pointer to a local of the test, so the
    // count can still be read once the object is gone.
    struct Shared : RigSharedObject {
        int* gone;
        explicit Shared(int* g) : gone(g) {}
        ~Shared() override { ++*gone; }
    };
    struct Owned : RigOwnedObject {
        int* gone;
        explicit Owned(int* g) : gone(g) {}
        ~Owned() override { ++*gone; }
    };
    int shared_gone = 0, owned_gone = 0;
    job->state.shared = new Shared(&shared_gone);
    // This becomes the job's reference. No one else takes one, so giving it back must destroy the
    // object.
    job->state.shared->add_ref();
    job->state.shared->state = 5;
    job->state.add(new Owned(&owned_gone));
    // The pose copy has to exist before the evaluation, which would otherwise end before it
    // reaches the jobs.
    a.on_rig_ready();
    a.evaluate_rig(nullptr);
    EXPECT_EQ(r.environment.layers_back, 1);
    EXPECT_EQ(job->layer, nullptr);
    EXPECT_EQ(shared_gone, 1);
    EXPECT_EQ(owned_gone, 1);
    EXPECT_EQ(job->state.shared, nullptr);
    EXPECT_EQ(job->state.owned.count, 0);
    EXPECT_EQ(body->texture_requests.count, 1);  // the request and its texture stay
    // Reading the job here is valid because the set still keeps it, along with its texture.
    EXPECT_EQ(job->texture, t);
    // Released with the built state: the layer is not given back twice.
    r.owner.release_texture(b.texture);
    a.release();
    EXPECT_EQ(r.environment.layers_back, 1);
    EXPECT_EQ(r.environment.layers_lent, 1);
    Pose::free(rig_pose);
}

TEST_F(RequestFixture, CustomRequestBindsExistingResource) {
    CharacterAppearance& a = *r.appearance;
    Name custom("logo");
    // The resource looked up is the request name, the custom name and the selector joined by
    // underscores: "diffuse", "logo" and 2.
    Name resource("diffuse_logo_2");
    TextureResource* existing = r.owner.create_texture(resource.get(), 8, 8, 42, false);
    MaterialParamSet* body = a.param_set("body");
    TextureBinding b{};
    CharacterAppearance::TextureRequest rq = request(2);
    rq.custom = true;
    rq.custom_name = custom.get();
    EXPECT_EQ(a.request_texture(body, &b, *cache, rq), existing);
    // The one texture made is the one created by hand above: the request found it by name and
    // asked for no other.
    EXPECT_EQ(r.owner.made.size(), 1u);
    EXPECT_EQ(existing->references, 2);
    // An existing resource needs no painting, so the job prepared for the request is thrown away.
    EXPECT_EQ(r.environment.jobs_destroyed, 1);
    r.owner.release_texture(b.texture);
}

// The rebuild's cache holds 128 distinct textures: the 129th is left out (its binding without a
// texture, counted), while a texture the cache holds is still bound.
TEST_F(RequestFixture, The129thTextureOfARebuildIsLeftOut) {
    CharacterAppearance& a = *r.appearance;
    MaterialParamSet* body = a.param_set("body");
    // The vector gets its full size at once, so the addresses handed to request_texture do not
    // move during the loop.
    std::vector<TextureBinding> bindings(128);
    for (int i = 0; i < 128; ++i) {
        Name n(("t" + std::to_string(i)).c_str());
        CharacterAppearance::TextureRequest rq{n.get(), 0, 4, 4, 1, false, nullptr};
        ASSERT_NE(a.request_texture(body, &bindings[i], *cache, rq), nullptr);
    }
    // Remembered to show that the refused request does not create a texture that nobody would
    // hold.
    const size_t made = r.owner.made.size();
    Name n("t128");
    TextureBinding extra{};
    CharacterAppearance::TextureRequest rq{n.get(), 0, 4, 4, 1, false, nullptr};
    EXPECT_EQ(a.request_texture(body, &extra, *cache, rq), nullptr);
    EXPECT_EQ(extra.texture, nullptr);
    EXPECT_EQ(a.textures_left_out, 1);
    EXPECT_EQ(r.owner.made.size(), made);
    // A new Name object with the same text finds the cached texture, so a full cache still serves
    // what it holds and the left-out counter stays at 1.
    Name again("t7");
    TextureBinding cached{};
    CharacterAppearance::TextureRequest same{again.get(), 0, 4, 4, 1, false, nullptr};
    EXPECT_EQ(a.request_texture(body, &cached, *cache, same), bindings[7].texture);
    EXPECT_EQ(a.textures_left_out, 1);
    r.owner.release_texture(cached.texture);
    for (auto& b : bindings) r.owner.release_texture(b.texture);
}

// Layers built here differ only in the first rectangle value, which is enough to give them
// different hashes.
AppearanceLayerInput painted(float x) {
    AppearanceLayerInput in{};
    in.kind = 0;
    in.enabled = true;
    in.layer.rect[0] = x;
    return in;
}

// The composite is repainted only if the hash of its layers changes. Otherwise the texture stays
// and the compositor is not queued.
TEST(CharacterAppearance, CompositorKeepsUnchangedLayers) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    AppearanceLayerInput layers[] = {painted(1.0f), painted(2.0f)};
    ASSERT_TRUE(a.update_compositor(layers, 2));
    ASSERT_NE(a.composite_texture, nullptr);
    auto* first = static_cast<FakeTexture*>(a.composite_texture);
    EXPECT_EQ(first->width, 1024);
    EXPECT_EQ(first->height, 1024);
    EXPECT_EQ(first->format, 0);
    EXPECT_TRUE(first->render_target);
    EXPECT_EQ(r.queue.count, 1);
    EXPECT_TRUE(a.is_busy());  // compositor running
    // These three steps play the renderer: finish the work, take the compositor off the queue and
    // drop the reference the queue held.
    a.compositor->finish();
    r.queue.remove(a.compositor);
    --a.compositor->references;

    // True also means that nothing had to be done: the texture is the same, the queue stays empty
    // and the entry count is still 1.
    EXPECT_TRUE(a.update_compositor(layers, 2));
    EXPECT_EQ(a.composite_texture, first);
    EXPECT_EQ(r.queue.count, 0);
    EXPECT_EQ(a.compositor->queue_entries, 1);
    EXPECT_TRUE(a.compositor->kept_previous);

    layers[1].enabled = false;  // a disabled layer changes the hash
    // The build count becomes part of the new texture's name, so it is set to a value that is easy
    // to recognise.
    a.build_count = 4;
    ASSERT_TRUE(a.update_compositor(layers, 2));
    EXPECT_NE(a.composite_texture, first);
    EXPECT_EQ(r.owner.made_names.back(), std::string(a.instance_name->c_str()) + "_composite_4");
    // The replaced composite is not released at once. It waits in the pending list, and
    // begin_rebuild refuses to run until that list has been emptied.
    ASSERT_EQ(a.pending_release.size(), 1u);
    EXPECT_EQ(a.pending_release[0], first);
}

TEST(CharacterAppearance, FullCompositorQueueKeepsOldComposite) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    AppearanceLayerInput layers[] = {painted(1.0f)};
    ASSERT_TRUE(a.update_compositor(layers, 1));
    TextureResource* first = a.composite_texture;
    a.compositor->finish();  // the renderer painted it and took it off the queue
    r.queue.remove(a.compositor);
    --a.compositor->references;
    // Unrelated compositors that only serve to fill the queue, leaving no room for this
    // appearance's own.
    AppearanceCompositor others[AppearanceCompositorQueue::kCapacity];
    while (r.queue.count < AppearanceCompositorQueue::kCapacity) r.queue.push(&others[r.queue.count]);
    layers[0].layer.rect[0] = 5.0f;
    // Nothing may change when the queue is full: if the old composite were already given up, there
    // would be nothing to show while waiting.
    EXPECT_FALSE(a.update_compositor(layers, 1));
    EXPECT_EQ(a.composite_texture, first);
    EXPECT_TRUE(a.pending_release.empty());
    r.queue.count = 0;
    // The layers are the same as in the refused call, so success here shows that the refusal did
    // not record their hash as done.
    EXPECT_TRUE(a.update_compositor(layers, 1));  // the changed layers are tried again
    EXPECT_NE(a.composite_texture, first);
    EXPECT_EQ(r.queue.count, 1);  // still listed once
    // One reference is the appearance's own and the other belongs to the queue entry.
    EXPECT_EQ(a.compositor->references, 2);
}

// Names are sorted before they reach the rig, and their hash decides between attaching the pieces
// anew and reapplying those already there.
TEST(CharacterAppearance, ClothPiecesSortedHashedAndNotReattached) {
    Rig r;
    CharacterAppearance& a = *r.appearance;
    Name cape("cape"), skirt("skirt"), scarf("scarf");
    for (Name* n : {&skirt, &cape, &scarf}) a.add_cloth_name(n->get());
    a.apply_cloth_pieces();
    // XOR gives the same result in any order, so adding the names in another sequence does not
    // count as a change.
    const uint32_t h = static_cast<uint32_t>(cape.get()->hash) ^ static_cast<uint32_t>(skirt.get()->hash) ^
                       static_cast<uint32_t>(scarf.get()->hash);
    EXPECT_EQ(a.cloth_hash, h);
    ASSERT_EQ(r.rig.attached.size(), 1u);
    EXPECT_EQ(r.rig.attached[0], (std::vector<std::string>{"cape", "scarf", "skirt"}));

    // The same three pieces in a new order: the rig is asked to reapply them, and the list of
    // attachments does not grow.
    a.cloth_names.clear();
    for (Name* n : {&scarf, &skirt, &cape}) a.add_cloth_name(n->get());
    a.apply_cloth_pieces();
    EXPECT_EQ(r.rig.attached.size(), 1u);
    ASSERT_EQ(r.rig.reapplied.size(), 1u);

    a.cloth_names.clear();
    a.apply_cloth_pieces();
    EXPECT_EQ(a.cloth_hash, 0u);
    // One entry for each call of apply_cloth_pieces: on twice with pieces, then off when the list
    // is empty.
    EXPECT_EQ(r.rig.enabled, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(a.rig_applied, 1);
}

// The rig evaluation needs a model and a pose copy. (Its script callback lies in the appearance's
// script value, which this native appearance has none of: the engine-run tests call it.)
TEST(CharacterAppearance, EvaluateRigNeedsModelAndPose) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    Rig r;
    CharacterAppearance& a = *r.appearance;
    static const char* const kJoints[] = {"root", "spine", "arm"};
    Pose* rig_pose = Pose::create(NameArg("rig"), 3, kJoints, nullptr, nullptr, false);
    ASSERT_NE(rig_pose, nullptr);
    // Gives each joint its own value (1, 2, 3) so that the later checks can tell which joint a
    // matrix came from.
    for (int32_t j = 0; j < 3; ++j) rig_pose->world_matrix(j)[12] = static_cast<float>(j + 1);
    a.on_rig_ready();  // the rig has no pose yet: no copy
    EXPECT_EQ(a.pose_copy, nullptr);
    r.rig.rig_pose = rig_pose;
    a.on_rig_ready();
    ASSERT_NE(a.pose_copy, nullptr);
    EXPECT_NE(a.pose_copy, rig_pose);
    a.evaluate_rig(L);  // no model
    a.set_texts(text("kit", {{"scale", 1.25f}}), text("kit", {}));
    r.owner.limit = 3;
    ASSERT_TRUE(a.begin_rebuild());
    // The copy is freed by hand, and the pointer must be cleared so that the appearance does not
    // free it again.
    Pose::free(a.pose_copy);
    a.pose_copy = nullptr;
    a.evaluate_rig(L);  // no pose copy
    a.on_rig_ready();
    // The first call with both a model and a pose copy. It uses up the copy, and the single notice
    // shows that the two earlier calls ended without sending one.
    a.evaluate_rig(L);
    EXPECT_EQ(a.pose_copy, nullptr);
    EXPECT_EQ(r.environment.notices, 1);
    EXPECT_FLOAT_EQ(r.rig.scale, 1.25f);
    EXPECT_TRUE(r.rig.enabled.empty());  // no render object: the cloth step is skipped
    EXPECT_EQ(rig_pose->world_matrix(2)[12], 3.0f);
    // The evaluation must leave the Lua stack as it found it.
    EXPECT_EQ(lua_gettop(L), 0);
    // With a render object: the joints below the root take back what the copy holds.
    AppearanceRenderObject object;
    a.model->render_object = &object;
    // The previous evaluation consumed its copy, so a new one is needed. It has to be taken before
    // the loop below overwrites the joints, since it holds the values 1, 2 and 3 that are checked
    // afterwards.
    a.on_rig_ready();
    for (int32_t j = 0; j < 3; ++j) rig_pose->world_matrix(j)[12] = -1.0f;  // the rig moved them
    rig_pose->local_matrix(0)[12] = -1.0f;  // the root too, which keeps the rig's result
    a.evaluate_rig(L);
    EXPECT_EQ(rig_pose->world_matrix(0)[12], -1.0f);
    EXPECT_EQ(rig_pose->world_matrix(1)[12], 2.0f);
    EXPECT_EQ(rig_pose->world_matrix(2)[12], 3.0f);
    EXPECT_EQ(r.rig.enabled, (std::vector<bool>{false}));  // no cloth names
    // object is declared after r and so is destroyed first; the model must not go on pointing to
    // it.
    a.model->render_object = nullptr;
    a.on_rig_ready();  // a copy left over is freed with the appearance
    Pose::free(rig_pose);
    // The registry reference can be given back only while the state is open, so this comes before
    // lua_close.
    luaL_unref(L, LUA_REGISTRYINDEX, a.rig_callback);
    lua_close(L);
}

// A rig that moves the joints it is handed and keeps a scale of its own.
struct MovingRig : FakeRig {
    // The -1 cannot be a real count, so it shows whether apply_appearance was ever called.
    int32_t applied = 0, saved_count = -1;
    float kept_scale = 0.5f;
    void apply_appearance(const AppearanceText&, const AppearanceText&, const AppearanceRenderObject*, const NameHashMap&,
                          const AppearanceSavedJoint*, int32_t count) override {
        ++applied;
        saved_count = count;
        for (int32_t j = 0; j < rig_pose->joint_count; ++j) rig_pose->local_matrix(j)[13] = 7.0f;
        // Changing local matrices makes the world matrices stale. Without this mark, a later read
        // of a world matrix could return the position before the move.
        rig_pose->world_dirty = 1;
    }
    float stored_scale() const override { return kept_scale; }
    std::vector<void*> tables;
    void bind_table(void* table) override { tables.push_back(table); }
};

// The choice depends on the float values and not on the mere presence of a key. When both keys
// hold, no_table wins over alt_table: the fourth row gives the same name as the fifth.
TEST(CharacterAppearance, TheRigTableIsNamedByTwoKeysOfTextA) {
    struct Case {
        std::initializer_list<std::pair<const char*, float>> floats;
        const char* name;
    };
    const Case cases[] = {
        {{}, "rig_table"},
        {{{"alt_table", 1.0f}}, "rig_table_alt"},
        {{{"alt_table", 0.0f}}, "rig_table"},  // a zero value does not hold
        {{{"alt_table", 1.0f}, {"no_table", 1.0f}}, ""},
        {{{"no_table", 2.0f}}, ""},
    };
    for (const Case& c : cases) {
        char name[261];
        appearance_table_name(text("kit", c.floats), name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST(CharacterAppearance, RigStepsWalkTheSavedJointsAndTakeBackTheRestoredOne) {
    static const char* const kJoints[] = {"root", "spine", "hip_mid", "arm", "neck_top"};
    // The joints form a single chain, each the parent of the next, so a world height is the sum of
    // the local heights from the root down.
    static const int16_t kParents[] = {-1, 0, 1, 2, 3};
    Pose* rig_pose = Pose::create(NameArg("rig"), 5, kJoints, kParents, nullptr, false);
    ASSERT_NE(rig_pose, nullptr);
    for (int32_t j = 0; j < 5; ++j) rig_pose->local_matrix(j)[13] = static_cast<float>(j);
    MovingRig rig;
    rig.rig_pose = rig_pose;
    ServiceRegistry tables;
    int alternate = 0;
    // Only the alternate name is registered, so the rig can be handed this table only if the
    // alt_table key in the text took effect.
    tables.set(NameArg("rig_table_alt"), &alternate);
    FakeOwner owner;
    owner.limit = 3;
    FakeEnvironment environment;
    // Wired by hand because this test needs its own rig and table registry. The setup holds plain
    // pointers, so the objects are declared before the appearance and outlive it.
    AppearanceSetup s;
    s.owner = &owner;
    s.environment = &environment;
    s.rig = &rig;
    s.value_tables = &tables;
    CharacterAppearance a(s);
    a.set_texts(text("kit", {{"scale", 2.0f}, {"alt_table", 1.0f}}), text("kit", {}));
    ASSERT_TRUE(a.begin_rebuild());
    AppearanceRenderObject object;
    // The two listed joints, hip_mid and neck_top, are the ones saved before the rig moves the
    // pose. Each has a 16-value matrix in inverses for the walk to fill.
    const int16_t listed[2] = {2, 4};
    float inverses[2][16] = {};
    JointInverseTable table{2, listed, &inverses[0][0]};
    object.joint_inverses = &table;
    a.model->render_object = &object;
    a.on_rig_ready();
    a.evaluate_rig(nullptr);
    EXPECT_EQ(rig.applied, 1);
    EXPECT_EQ(rig.saved_count, 2);
    EXPECT_EQ(rig.tables, std::vector<void*>{&alternate});  // the table the text named
    EXPECT_STREQ(rig_pose->name->c_str(), a.model->name->c_str());  // the pose takes the model's name
    // The walk: each saved joint's saved local over its parent's world after the rig's move
    // (every joint 7 up its parent). hip_mid: 2 + 14; neck_top, walked last: 4 + 28.
    EXPECT_FLOAT_EQ(inverses[0][13], -16.0f);
    // The arm stands at 4 * 7 = 28 and the saved local adds 4; the inverse turns 32 into -32. The
    // walk has to run before the spine is restored: with the spine back at 1, the arm would stand
    // at 22.
    EXPECT_FLOAT_EQ(inverses[1][13], -32.0f);
    EXPECT_FLOAT_EQ(inverses[1][0], 1.0f);
    // The pose keeps what the rig made of the saved joints.
    EXPECT_FLOAT_EQ(rig_pose->local_matrix(2)[13], 7.0f);
    EXPECT_FLOAT_EQ(rig_pose->local_matrix(4)[13], 7.0f);
    EXPECT_FLOAT_EQ(rig_pose->local_matrix(1)[13], 1.0f);  // the restored joint: from the copy
    EXPECT_FLOAT_EQ(rig_pose->local_matrix(3)[13], 7.0f);  // moved by the rig and left so
    EXPECT_FLOAT_EQ(rig_pose->local_matrix(0)[13], 7.0f);
    // The text asks for a scale of 2.0, but the rig's stored 0.5 is written after it and is what
    // remains.
    EXPECT_FLOAT_EQ(rig.scale, 0.5f);  // the rig's own scale comes back last
    EXPECT_EQ(environment.notices, 1);
    // Releases the model while object and table, which it points to, still exist. The pose belongs
    // to the test and is freed afterwards.
    a.release();
    Pose::free(rig_pose);
}

}  // namespace
