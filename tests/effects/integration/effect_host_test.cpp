// The effect host: the cache by name, slot order, plays waiting for their effect, removal
// callbacks, remove_all and the name table's limit.
#include "effects/data/effect_data.h"
#include "tests/effects/integration/effect_host_fixture.h"

using namespace effect_test;

namespace {

TEST_F(HostTest, SlotsComeFromTheTopOfTheFreeStackAndGoBackOnIt) {
    add_effect("spark");
    load("spark");
    EffectSlot* a = host_->acquire_slot("spark");
    EffectSlot* b = host_->acquire_slot("spark");
    ASSERT_TRUE(a && b);
    // There are 1,024 slots and the highest index is handed out first, so the first two are 1023
    // and 1022.
    EXPECT_EQ(a->index, 1023);
    EXPECT_EQ(b->index, 1022);
    EXPECT_EQ(host_->active_slot_count(), 2);
    // The request holds one use and each of the two slots another; releasing a slot below takes
    // the count from 3 to 2.
    EXPECT_EQ(host_->find_entry("spark")->use_count, 3);
    host_->release_slot(a);
    EXPECT_TRUE(a->free);
    EXPECT_EQ(a->index, -1);
    EXPECT_EQ(host_->find_entry("spark")->use_count, 2);
    // Releasing a free slot changes nothing.
    host_->release_slot(a);
    EXPECT_EQ(host_->active_slot_count(), 1);
    EXPECT_EQ(host_->free_slot_count(), 1023);
    // The released slot went back on top of the stack, so index 1023 comes out again before 1021.
    EXPECT_EQ(host_->acquire_slot("spark")->index, 1023);
    // Never requested: none.
    EXPECT_EQ(host_->acquire_slot("smoke"), nullptr);
}

TEST_F(HostTest, EveryFreeSlotTakenGivesNone) {
    add_effect("spark");
    load("spark");
    for (int i = 0; i < EffectHost::kSlotCount; ++i) ASSERT_NE(host_->acquire_slot("spark"), nullptr);
    EXPECT_EQ(host_->acquire_slot("spark"), nullptr);
    EXPECT_EQ(host_->active_slot_count(), EffectHost::kSlotCount);
}

TEST_F(HostTest, APlayWaitsForItsEffectAndStartsOnceLoaded) {
    add_effect("spark");
    reads_.set_polls_until_done(2);
    host_->request_effect("spark");
    EXPECT_EQ(host_->pending_load_count(), 1);
    EffectSlot* s = host_->acquire_slot("spark");
    ASSERT_NE(s, nullptr);
    // A slot can be acquired while its effect is still loading; until then it has the name's entry
    // but no effect.
    EXPECT_EQ(s->effect, nullptr);
    s->play();
    s->play();  // waits once
    EXPECT_FALSE(s->playing());
    EXPECT_EQ(host_->pending_play_count(), 1);
    host_->update(0.0f);  // still polling
    // Two polls are needed, so the first update cannot finish the load. The next two complete it,
    // hand the effect to the slot and start the waiting play.
    EXPECT_EQ(s->effect, nullptr);
    host_->update(0.0f);
    host_->update(0.0f);
    EXPECT_EQ(host_->pending_load_count(), 0);
    ASSERT_NE(s->effect, nullptr);
    EXPECT_EQ(s->effect, host_->find_entry("spark")->effect);
    EXPECT_TRUE(s->playing());
    EXPECT_EQ(host_->pending_play_count(), 0);
    EXPECT_TRUE(host_->manager()->exists(s->handle));
}

TEST_F(HostTest, AReleasedWaitingSlotLeavesThePendingPlays) {
    add_effect("spark");
    reads_.set_polls_until_done(5);
    host_->request_effect("spark");
    EffectSlot* s = host_->acquire_slot("spark");
    s->play();
    // Releasing the slot must also take it off the waiting list; otherwise the finished load would
    // start a play in a slot that is free or already belongs to someone else.
    host_->release_slot(s);
    EXPECT_EQ(host_->pending_play_count(), 0);
    // Releasing the loading entry lowers the pending count.
    host_->release_effect("spark");
    EXPECT_EQ(host_->pending_load_count(), 0);
    EXPECT_EQ(host_->find_entry("spark"), nullptr);
    EXPECT_TRUE(host_->loaded_all());
}

TEST_F(HostTest, AMissingFileLeavesTheEntryWithoutEffect) {
    host_->request_effect("absent");
    // A name counts as failed once its load has finished without an effect, so neither a load in
    // progress nor an unknown name qualifies.
    EXPECT_FALSE(host_->failed("absent"));  // still loading
    host_->load_pending_effects();
    EXPECT_EQ(host_->pending_load_count(), 0);
    EXPECT_TRUE(host_->failed("absent"));
    EXPECT_FALSE(host_->failed("never requested"));
    EXPECT_EQ(host_->failed_load_count(), 1);
    ASSERT_NE(host_->find_entry("absent"), nullptr);
    EXPECT_EQ(host_->find_entry("absent")->effect, nullptr);
    // A failed entry still hands out slots, so a caller has to check the effect and not just the
    // slot pointer.
    EffectSlot* s = host_->acquire_slot("absent");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->effect, nullptr);
}

TEST_F(HostTest, TheEffectIsNamedByTheBaseOfItsPath) {
    add_effect("fx/spark");
    load("fx/spark");
    EffectData* e = host_->find_entry("fx/spark")->effect;
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->name, nullptr);
    EXPECT_STREQ(e->name->c_str(), "/spark");  // the name part keeps its slash
}

TEST_F(HostTest, APlayThatEndsClearsItsSlotsHandleInTheFlip) {
    add_effect("spark", 2);
    load("spark");
    EffectSlot* s = host_->acquire_slot("spark");
    s->play();
    ASSERT_TRUE(s->playing());
    // The effect lives for 2 frames, and the limit of 20 steps turns a play that does not end into
    // a failure instead of a hang.
    for (int i = 0; i < 20 && s->playing(); ++i) host_->manager()->update(1.0f);
    EXPECT_FALSE(s->playing());
    // The end of a play does not free the slot; it stays with whoever acquired it until
    // release_slot.
    EXPECT_FALSE(s->free);
}

TEST_F(HostTest, PlayOnAPlayingSlotRemovesTheOldPlay) {
    add_effect("spark", 100);
    load("spark");
    EffectSlot* s = host_->acquire_slot("spark");
    s->play();
    host_->manager()->update(1.0f);
    const int32_t first = s->handle;
    s->play();
    EXPECT_TRUE(s->playing());
    // The new play gets its own handle at once, while the old one goes away during the updates
    // below. When that removal is reported, the slot must keep the new handle, which is why
    // playing() is checked again at the end.
    EXPECT_NE(s->handle, first);
    for (int i = 0; i < 5; ++i) host_->manager()->update(1.0f);
    EXPECT_FALSE(host_->manager()->exists(first));
    EXPECT_TRUE(host_->manager()->exists(s->handle));
    EXPECT_TRUE(s->playing());
}

TEST_F(HostTest, IdleSlotKeepsItsPositionForTheNextPlay) {
    add_effect("spark", 100);
    load("spark");
    EffectSlot* s = host_->acquire_slot("spark");
    const float p[4] = {1, 2, 3, 0};
    // There is no play to move yet, so the slot stores the position and applies it when the play
    // starts.
    s->set_position(p);
    EXPECT_EQ(s->time(), 0.0f);
    s->play();
    host_->manager()->update(1.0f);
    const EffectVec3 at = host_->manager()->get_location(s->handle);
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(at.z, 3.0f);
}

TEST_F(HostTest, RemoveAllLeavesNoPlayWhileRemoveAllNowRunsNoUpdate) {
    add_effect("spark", 100);
    load("spark");
    for (int i = 0; i < 3; ++i) host_->acquire_slot("spark")->play();
    host_->manager()->update(1.0f);
    ASSERT_EQ(host_->manager()->live_count(), 3);
    host_->remove_all_now();
    // The plays are marked for removal, but without an update the live count is still 3.
    // remove_all runs the needed updates itself and leaves nothing live, removed or doomed.
    EXPECT_EQ(host_->manager()->live_count(), 3);
    host_->remove_all();
    EXPECT_EQ(host_->manager()->live_count(), 0);
    EXPECT_EQ(host_->manager()->removed_count(), 0);
    EXPECT_EQ(host_->manager()->doomed_count(), 0);
    // Covers all slots, including those not used here, since -1 is the handle of a slot without a
    // play.
    for (int i = 0; i < EffectHost::kSlotCount; ++i) EXPECT_EQ(host_->slot(i).handle, -1);
}

TEST_F(HostTest, ASlotKeepsItsEffectAfterTheCacheDropsIt) {
    add_effect("spark", 100);
    load("spark");
    EffectSlot* s = host_->acquire_slot("spark");
    // The cache gives up its use, but the slot acquired earlier holds one of its own, so its
    // effect pointer stays valid until the slot is released.
    host_->release_effect("spark");
    ASSERT_NE(s->effect, nullptr);
    s->play();  // the slot's own reference keeps the effect alive
    host_->manager()->update(1.0f);
    EXPECT_TRUE(host_->manager()->exists(s->handle));
    host_->release_slot(s);
}

TEST_F(HostTest, NothingHappensBeforeCreateOrAfterShutdown) {
    EffectHost idle;
    idle.request_effect("spark");
    // A request made before create is dropped and not queued, so the name has to be requested
    // again afterwards.
    EXPECT_EQ(idle.cached_count(), 0);
    EXPECT_EQ(idle.acquire_slot("spark"), nullptr);
    idle.update(1.0f);
    idle.remove_all();
    add_effect("spark");
    load("spark");
    host_->shutdown();
    EXPECT_FALSE(host_->enabled());
    EXPECT_EQ(host_->cached_count(), 0);
    host_->update(1.0f);
    // The same host object can be created again after a shutdown. Its cache starts out empty, so
    // "spark" is loaded anew before a slot is asked for.
    host_->create(&services_, device_, &files_, nullptr, registry_, registry_, nullptr);
    load("spark");
    EXPECT_NE(host_->acquire_slot("spark"), nullptr);
}

// The cache never grows: a new name past 1,024 is refused with the cache as it was, a name it
// holds is still no new name, and a released name makes room for one.
TEST_F(HostTest, The1025thDistinctNameIsRefused) {
    // The names e0 to e1023 fill the cache. None of them has a file, yet the requests succeed,
    // because an entry is made before anything is read.
    for (int i = 0; i < EffectHost::kCacheNames; ++i) EXPECT_TRUE(host_->request_effect(("e" + std::to_string(i)).c_str()));
    EXPECT_EQ(host_->cached_count(), 1024);
    EXPECT_TRUE(host_->request_effect("e5"));
    EXPECT_FALSE(host_->request_effect("one_more"));
    EXPECT_EQ(host_->cached_count(), 1024);
    EXPECT_EQ(host_->find_entry("one_more"), nullptr);
    host_->release_effect("e7");
    EXPECT_TRUE(host_->request_effect("one_more"));
    EXPECT_NE(host_->find_entry("one_more"), nullptr);
}

}  // namespace
