// Timed segment lists and clip queues over fake clip tables, a fake root-motion source and a fake
// clip factory with a pool.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "anim/clip_services_script.h"
#include "script/hosting/clip_queue.h"
#include "tests/support/script_fixture.h"

namespace {

struct FakeTables : ClipTables {
    std::map<int32_t, ClipRecord> records;
    void add(const char* name, float length, uint8_t flags = 0, std::vector<ClipTimingEvent> events = {}) {
        ClipRecord r{length, flags, static_cast<int32_t>(events.size()), {}};
        for (size_t i = 0; i < events.size() && i < 4; ++i) r.events[i] = events[i];
        records[static_cast<int32_t>(hash_name_lower32(name))] = r;
    }
    // Null for a key that was never added. Records keep their address while others are added, as
    // std::map does not move its nodes.
    const ClipRecord* find_record(int32_t key) const override {
        auto it = records.find(key);
        return it == records.end() ? nullptr : &it->second;
    }
};

// Forward motion of 10 units per unit of phase, a quarter turn per unit of phase.
struct LinearMotion : RootMotionSource {
    void blend_root_motion(const ClipLayerBlock&, float from, float to, float scale, float d[2], float* angle) const override {
        d[0] = 0.0f;
        // scale stretches the distance but not the angle. From phase 0 to 0.25 at scale 1 this
        // gives 2.5 units and about 0.39 radians.
        d[1] = (to - from) * 10.0f * scale;
        *angle = (to - from) * 1.5707964f;
    }
};

struct FakeContext : AnimationContext {
    ClipPool pool;
    // Every clip made, deleted with the context. Releasing the last reference only sends a clip
    // back to the pool, so its pointer can still be compared and read until then.
    std::vector<PooledClip*> made;
    int64_t next_start = 0;
    ~FakeContext() override {
        for (PooledClip* c : made) delete c;
    }
    PooledClip* make(const char* name, uint8_t kind) {
        auto* c = new PooledClip();
        c->pool = &pool;
        // The one reference belongs to the caller. pool.live counts the clips not yet given back,
        // which is how the tests notice a reference left over.
        c->refs = 1;
        c->kind = kind;
        std::snprintf(c->name, sizeof(c->name), "%s", name);
        c->start = next_start;
        ++pool.live;
        made.push_back(c);
        return c;
    }
    // A playback needs a record in the tables and gives null without one; a request needs none,
    // which is why jump works without being added.
    PooledClip* create_playback(const char* name, bool) override {
        return tables->find_by_name(name) ? make(name, 1) : nullptr;
    }
    PooledClip* create_request(const char* name, bool) override { return make(name, 0); }
};

class ClipQueueTest : public ScriptFixture {
protected:
    FakeTables tables;
    LinearMotion motion;
    // Declared before the list and the queue, so it is destroyed after them and the clips outlive
    // the queue that refers to them.
    FakeContext context;
    TimedSegmentList list;
    ClipQueue queue;
    int owner_a = 0, owner_b = 0;

    void SetUp() override {
        ScriptFixture::SetUp();
        tables.add("walk", 2.0f, 0, {{hash_name32("event_first"), 0.5f}, {hash_name32("event_second"), 1.0f}});
        tables.add("turn", 1.0f);
        context.tables = &tables;
        list.mode = 1;
        queue.attach(&list, 1);
    }
    PooledClip* play(const char* name, int64_t start, void* owner, float speed = 1.0f) {
        context.next_start = start;
        // The factory's defaults, then the playback's own fields, before the segment is planned.
        struct Setter : AnimationContext {
            FakeContext* inner;
            float speed;
            PooledClip* create_playback(const char* n, bool p) override {
                PooledClip* c = inner->create_playback(n, p);
                if (c) c->speed = speed;
                return c;
            }
            PooledClip* create_request(const char* n, bool p) override { return inner->create_request(n, p); }
        } setter;
        setter.inner = &context;
        setter.speed = speed;
        // The wrapper has a tables pointer of its own, apart from that of the context it forwards
        // to, so both need setting.
        setter.tables = &tables;
        PooledClip* c = queue.play(name, &setter, owner, false, &motion);
        // Null arrives here too, when the name is unknown, the queue is full or it is disabled.
        // The returned pointer stays valid because the context owns the clip, but it stands for no
        // reference.
        clip_release(c);  // the test keeps no reference of its own
        return c;
    }
};

TEST_F(ClipQueueTest, SegmentWindowsSnapHoldAndLeaveGaps) {
    TimedSegmentList l;
    l.count = 3;
    for (int i = 0; i < 3; ++i) {
        l.segments[i].init(nullptr);
        l.segments[i].speed = 1.0f;
        l.segments[i].length = 1.0f;  // 1,000 ticks of motion
    }
    l.segments[0].start = 0;
    l.segments[1].start = 1000 + kSnapTicks;  // the first ends within the snap distance: it snaps
    l.segments[2].start = 5000;               // the second ends at 2,050: a gap until 5,000
    struct Case {
        int64_t tick;
        int32_t index;
    };
    // Windows include their start and exclude their end. The first ends at 1,000 but is stretched
    // over the 50 ticks to the next start, so 1,049 is still its own and 1,050 is the second's.
    // The second's end at 2,050 is too far from 5,000 to snap.
    for (const Case& c : {Case{-1, -1}, Case{0, 0}, Case{1049, 0}, Case{1050, 1}, Case{2049, 1}, Case{2050, -1},
                          Case{4999, -1}, Case{5000, 2}, Case{5999, 2}, Case{6000, -1}})
        EXPECT_EQ(l.active_index(c.tick), c.index) << c.tick;
    l.segments[1].hold = 1;  // a hold ends where the next starts; the last hold never ends
    EXPECT_EQ(l.active_index(4999), 1);
    l.segments[2].hold = 1;
    EXPECT_EQ(l.active_index(int64_t{1} << 60), 2);
    l.segments[0].blend_out = 10;  // 100 ticks earlier, out of snapping reach: a gap opens
    l.segments[1].start = 1000;
    // The first segment now ends at 900, 100 ticks short of the next start and beyond the snap
    // distance of 50, so 950 belongs to neither.
    EXPECT_EQ(l.active_index(950), -1);
}

TEST_F(ClipQueueTest, PhasesAndSamplesFollowTheFacing) {
    TimedSegment s;
    s.init(nullptr);
    s.start = 100;
    s.speed = 0.5f;
    s.length = 2.0f;
    s.origin[0] = 1.0f;
    s.origin[1] = 2.0f;
    s.facing[0] = 1.0f;  // facing +x
    s.facing[1] = 0.0f;
    EXPECT_FLOAT_EQ(s.phase_at(1100), 0.25f);  // 0.5 clip seconds of 2
    // A clip of no length must give phase 0 rather than a division by zero.
    s.length = 0.0f;
    EXPECT_FLOAT_EQ(s.phase_at(1100), 0.0f);
    s.length = 2.0f;
    float p[2], f[2];
    EXPECT_FALSE(s.sample(&motion, 1.0f, 99, p, f));
    ASSERT_TRUE(s.sample(&motion, 1.0f, 1100, p, f));
    EXPECT_FLOAT_EQ(p[0], 1.0f + 2.5f);  // forward 10 x 0.25 along +x
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    // A positive angle turns from +x towards +y, hence the cosine in x and the sine in y.
    EXPECT_NEAR(f[0], std::cos(0.39269908f), 1e-6f);  // turned by a quarter turn x 0.25
    EXPECT_NEAR(f[1], std::sin(0.39269908f), 1e-6f);
}

TEST_F(ClipQueueTest, PlayedClipsAppendSortedSegmentsThatAreSampledAndPruned) {
    play("walk", 2000, &owner_a);
    play("turn", 500, &owner_a);
    ASSERT_EQ(queue.count, 2);
    EXPECT_EQ(queue.clips[0]->start, 500);  // reordered by start tick, segments too
    EXPECT_STREQ(list.segments[0].clip->c_str(), "turn");
    EXPECT_EQ(list.segments[1].start, 2000);
    EXPECT_EQ(list.segments[1].length, 2.0f);
    // walk's first event lies 0.5 s in, which is 500 ticks at 1,000 per second; its second lies 1
    // s in, at 2000 + 1000 = 3000.
    EXPECT_EQ(list.event_tick, 2000 + 500);
    EXPECT_EQ(list.segments[1].event.value, 3000);
    EXPECT_EQ(list.end_tick, 1500);  // the last appended segment: turn, 1 s at speed 1
    float out[4];
    ASSERT_TRUE(list.sample(&motion, 1.0f, 3000, out));
    EXPECT_FLOAT_EQ(out[1], 5.0f);  // half of walk: 10 x 0.5 forward along +y
    EXPECT_EQ(list.active_index(4000), -1);
    {
        // At exactly the end tick the last segment is sampled, though its window excludes the tick.
        TimedSegmentList single;
        single.mode = 1;
        context.next_start = 0;
        PooledClip* c = context.create_playback("walk", false);
        single.append(c, &context, &owner_a, &motion);
        // A list takes no reference to the clips it plans, so this hands the clip back while its
        // segment can still be sampled.
        clip_release(c);
        EXPECT_EQ(single.end_tick, 2000);
        EXPECT_EQ(single.active_index(2000), -1);
        ASSERT_TRUE(single.sample(&motion, 1.0f, 2000, out));
        EXPECT_FLOAT_EQ(out[1], 10.0f);
        EXPECT_FALSE(single.sample(&motion, 1.0f, 2001, out));
    }

    EXPECT_EQ(queue.find("walk"), queue.clips[1]);
    // find gives its result with a reference of its own, which has to go back or the live count
    // could not reach 0 below.
    clip_release(queue.clips[1]);
    EXPECT_EQ(play("nothing", 0, &owner_a), nullptr);
    EXPECT_EQ(queue.count, 2);

    // The system drops the clips whose segment belongs to another owner.
    EntityWorld world;
    ComponentTable* owners = world.add_table("owners", 8, sizeof(OwnerElement), 4);
    auto* element = static_cast<OwnerElement*>(owners->insert(3));
    *element = OwnerElement{&owner_a, 0};
    ComponentTable* queues = ComponentTable::create(8, sizeof(ClipQueue), 4);
    ComponentTable* lists = ComponentTable::create(16, sizeof(TimedSegmentList), 4);
    auto* q = new (queues->insert(3)) ClipQueue();
    auto* l = new (lists->insert(3)) TimedSegmentList();
    // Moves the clips into the table's queue. Swapping the counts leaves the fixture's queue
    // empty, so it does not give the same references back a second time when it is destroyed. The
    // copied slots keep the references they had, and the new queue is then attached to the copied
    // list rather than the fixture's.
    std::swap(q->count, queue.count);
    std::memcpy(q->clips, queue.clips, sizeof(queue.clips));
    std::memcpy(static_cast<void*>(l), &list, sizeof(TimedSegmentList));
    q->attach(l, 1);
    ClipQueueSystem system;
    system.queues = queues;
    system.segment_lists = lists;
    system.owner_table_name = StringPool::instance().intern("owners");
    EntityList entities = EntityList::make();
    entities.push(kNoEntity);
    entities.push(3);
    entities.push(7);  // no queue: skipped
    // Both segments carry owner_a and so does entity 3's element, so this update drops nothing;
    // the empty entity and the one without a queue must not disturb it.
    system.update(entities, world);
    EXPECT_EQ(q->count, 2);
    // The segment's context field holds the owner given to append, so this makes turn foreign to
    // the entity. The queue and the list both close the gap, and walk moves to slot 0.
    l->segments[0].context = &owner_b;
    system.update(entities, world);
    ASSERT_EQ(q->count, 1);
    EXPECT_STREQ(q->clips[0]->name, "walk");
    EXPECT_EQ(l->count, 1);
    element->owner = &owner_b;  // the last clip lost its owner: queue and list are cleared
    system.update(entities, world);
    EXPECT_EQ(q->count, 0);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->owner, nullptr);
    EXPECT_EQ(context.pool.live, 0);  // every clip went back to its pool
    system.reset_all();
    EXPECT_TRUE(q->disabled && l->stopped && system.disabled);
    // The table was given the element's size and not its type, so the queue built by placement new
    // is destroyed by hand before its storage goes.
    q->~ClipQueue();
    ComponentTable::destroy(queues);
    ComponentTable::destroy(lists);
}

TEST_F(ClipQueueTest, AFifthClipIsRefusedAndDisabledQueuesPlayNothing) {
    for (int i = 0; i < 4; ++i) ASSERT_NE(play("turn", i, &owner_a), nullptr);
    EXPECT_EQ(play("turn", 9, &owner_a), nullptr);
    EXPECT_EQ(queue.count, 4);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(context.pool.live, 4);  // the refused clip was released
    list.mode = 2;
    EXPECT_FALSE(list.valid_index(0));
    queue.disable();
    EXPECT_EQ(context.pool.live, 0);
    EXPECT_EQ(play("turn", 0, &owner_a), nullptr);
}

// In mode 0 the list's speed is the length of the new segment's start displacement: the source's
// own when it keeps one, else its root motion over the first whole phase (10 units here).
TEST_F(ClipQueueTest, MotionRequestsMeasureTheListSpeedFromTheStartDisplacement) {
    // 3 and 4 give a length of 5, which cannot be mistaken for the 10 units measured from the root
    // motion.
    struct KeptStart : LinearMotion {
        void start_displacement(const ClipLayerBlock&, const ClipTables*, float out[2]) const override {
            out[0] = 3.0f;
            out[1] = 4.0f;
        }
    } kept;
    const struct {
        const RootMotionSource* source;
        float speed;
    } cases[] = {{&motion, 10.0f}, {&kept, 5.0f}};
    for (const auto& c : cases) {
        TimedSegmentList l;
        ClipQueue q;
        q.attach(&l, 0);
        PooledClip* request = q.play_definition("jump", &context, &owner_a, false, c.source);
        ASSERT_NE(request, nullptr);
        // Both references must go back, the test's here and the queue's through disable, before
        // the local queue and list end.
        clip_release(request);
        EXPECT_FLOAT_EQ(l.speed, c.speed);
        q.disable();
    }
}

TEST_F(ClipQueueTest, RequestsStateFiveAreNeverDropped) {
    context.next_start = 10;
    PooledClip* request = queue.play_definition("jump", &context, &owner_a, false, &motion);
    ASSERT_NE(request, nullptr);
    // The request is cancelled and its segment's owner differs from the entity's, yet state 5
    // keeps it. With state 1 and nothing else changed, the same update drops it.
    request->state = 5;
    request->cancelled = 1;
    EntityWorld world;
    auto* element = static_cast<OwnerElement*>(world.add_table("owners", 8, sizeof(OwnerElement), 4)->insert(0));
    *element = OwnerElement{&owner_b, 1};
    ComponentTable* queues = ComponentTable::create(8, sizeof(ClipQueue), 1);
    ComponentTable* lists = ComponentTable::create(16, sizeof(TimedSegmentList), 1);
    auto* q = new (queues->insert(0)) ClipQueue();
    new (lists->insert(0)) TimedSegmentList();
    auto* l = static_cast<TimedSegmentList*>(lists->element(0));
    q->attach(l, 0);
    // Filling a slot by hand needs a reference for it. The request then has three: the fixture
    // queue's, the one play_definition returned and this slot's, each given back separately.
    q->clips[q->count++] = request;
    clip_add_ref(request);
    l->append(request, &context, &owner_a, &motion);
    ClipQueueSystem system;
    system.queues = queues;
    system.segment_lists = lists;
    system.owner_table_name = StringPool::instance().intern("owners");
    EntityList entities = EntityList::make();
    entities.push(0);
    system.update(entities, world);
    EXPECT_EQ(q->count, 1);
    request->state = 1;
    system.update(entities, world);
    EXPECT_EQ(q->count, 0);
    q->~ClipQueue();
    ComponentTable::destroy(queues);
    ComponentTable::destroy(lists);
    clip_release(request);
    queue.disable();
}

// A script's clip values hold references of their own: the queue's clear gives its references
// back, and the clips return to the pool once the script drops its values too.
TEST_F(ClipQueueTest, ScriptPlaysHoldTheirClipsUntilCollected) {
    run("l = TimedSegmentList(); q = ClipQueue(); q:attach(l, TimedSegmentMode.playbacks)");
    LuaBinding::push_object(L, &g_animation_context_class.descriptor, static_cast<AnimationContext*>(&context));
    lua_setglobal(L, "anim");
    run("a = q:play('walk', anim, nil) b = q:play('turn', anim, nil, {}) c = q:play_definition('jump', anim, nil)");
    EXPECT_TRUE(truth("a ~= nil and b ~= nil and c ~= nil and q.count == 3"));
    EXPECT_EQ(text("getmetatable(a) == QueuedClipPlayback and getmetatable(c) == QueuedMotionRequest"), "true");
    EXPECT_EQ(text("a.name .. ' ' .. a.kind .. ' ' .. c.name .. ' ' .. c.kind"), "walk 1 jump 0");
    EXPECT_EQ(context.pool.live, 3);
    // One reference is the queue's and one the script value's; the segment list adds none.
    for (const PooledClip* clip : context.made) EXPECT_EQ(clip->refs.load(), 2) << clip->name;
    EXPECT_TRUE(truth("q:find('turn') == b and q:find('turn') ~= a"));
    run("q:clear()");
    EXPECT_EQ(context.pool.live, 3) << "the script still holds all three";
    EXPECT_EQ(text("a.name"), "walk");
    // Setting the names to nil makes the values collectable, but their references go back when the
    // collector finalizes them.
    run("a = nil b = nil c = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(context.pool.live, 0);
    // The other order: the script's values are collected while the queue still holds the clips,
    // and disable then gives the last references back. The same name may be queued twice.
    run("q:play('walk', anim, nil) q:play('turn', anim, nil) q:play('walk', anim, nil) collectgarbage() q:disable()");
    EXPECT_EQ(context.pool.live, 0);
    EXPECT_TRUE(truth("q:play('walk', anim, nil) == nil")) << "a disabled queue plays nothing";
}

TEST_F(ClipQueueTest, ScriptsSeeSizesAndSegments) {
    run("l = TimedSegmentList(); q = ClipQueue(); q:attach(l, TimedSegmentMode.playbacks)");
    EXPECT_EQ(number("l:size()"), 1120);
    EXPECT_EQ(number("q:size()"), 72);
    // An empty list answers with nil for a segment it does not have instead of raising an error.
    EXPECT_TRUE(truth("l.active == false and l:segment_end(0) == nil and l:segment(0) == nil"));
    EXPECT_TRUE(truth("q.segments ~= nil and q.count == 0"));
    EXPECT_EQ(text("l:sample(nil, 1, 5)"), "nil");
    LuaBinding::push_object(L, &g_animation_context_class.descriptor, static_cast<AnimationContext*>(&context));
    lua_setglobal(L, "anim");
    run("owner = ScriptWorldAction(function() end) clip = q:play('walk', anim, owner, nil)");
    EXPECT_TRUE(truth("clip ~= nil and l:count() == 1 and l.active"));
    EXPECT_EQ(text("l:segment(0).clip"), "walk");
    EXPECT_EQ(number("l:segment(0).length"), 2);
    // end is a reserved word in Lua, so the field needs the bracket form.
    EXPECT_TRUE(truth("l:segment(0)['end'] == nil"));
    EXPECT_TRUE(truth("l.owner == owner")) << "the play made the owner the list's";
    // The iterator counts from 1, unlike segment, whose first index is 0, so one clip makes n 1.
    run("n = 0; for i, c in q:clips() do n = n + i; assert(c == clip) end");
    EXPECT_EQ(number("n"), 1);
    EXPECT_TRUE(truth("l:copy():count() == 1"));
    // Clip names by key through the id-to-name table.
    const int32_t walk_key = static_cast<int32_t>(hash_name_lower32("walk"));
    // Three pairs of a key and an index into names; the pair of -1 fills the unused place. walk's
    // key leads to index 1, walk_clip.
    const int32_t buckets[6] = {7, 0, walk_key, 1, -1, -1};
    const char* const names[2] = {"seven", "walk_clip"};
    IdToNameTable ids{3, buckets, names, 2};
    LuaBinding::push_object(L, &g_id_to_name_table_class.descriptor, &ids);
    lua_setglobal(L, "ids");
    EXPECT_EQ(text("l:segment_clip_name(0, ids)"), "walk_clip");
    EXPECT_EQ(text("l:segment_clip_name(1, ids)"), "nil");
    EXPECT_EQ(ids.find(7), std::string("seven"));
    EXPECT_EQ(ids.find(8), nullptr);
    LuaBinding::push_object(L, &g_root_motion_source_class.descriptor, static_cast<RootMotionSource*>(&motion));
    lua_setglobal(L, "motion");
    EXPECT_TRUE(truth("l:sample(motion, 1, 15) ~= nil"));
    run("l.owner = nil");
    EXPECT_TRUE(truth("l.owner == nil"));
    run("l.owner = owner l:reset()");
    EXPECT_TRUE(truth("l.owner == nil"));
    // Each argument is its class, with the script type error naming it.
    const std::pair<const char*, const char*> bad[] = {
        {"q:play('walk', ids, nil)", "AnimationContext expected, got IdToNameTable"},
        {"q:play('walk', anim, 5)", "bound object expected"},
        {"l:segment_clip_name(0, anim)", "IdToNameTable expected, got AnimationContext"},
        {"l:sample(ids, 1, 0)", "RootMotionSource expected, got IdToNameTable"},
        {"l.owner = anim", "bound object expected"},
        {"ClipPlayAction(anim)", "QueuedClip expected, got AnimationContext"},
    };
    // Each call must fail in its argument check. The expected text is searched for anywhere in the
    // message, as other words may surround it.
    for (const auto& [code, error] : bad) {
        const std::string e = run_error(code);
        EXPECT_NE(e.find(error), std::string::npos) << code << ": " << e;
    }
    run("clip = nil q:disable()");
}

}  // namespace
