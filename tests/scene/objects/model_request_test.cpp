// Model requests of interactive objects over a scripted model loader and job queue: models that
// load at once, later or never, the ticket, the same name again, nesting, and jobs of released
// objects.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/model_instance.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "render/job_queue.h"
#include "render/model_loader.h"
#include "scene/objects/object_types.h"
#include "scene/objects/setup_workspace.h"
#include "script/binding/timing_trace.h"

namespace {

// kLater and kNever make the loader behave alike: both return an instance in state 1. They differ
// in what the test does next, which is to set the state to 3 or leave it.
enum class Arrival { kAtOnce, kLater, kNever };

// Deletes instances that objects give up and counts them. An instance that never reached an object
// does not come through here, so the test has to delete it.
class OwnedInstances : public ModelInstanceOwner {
public:
    void destroy(ModelInstance* instance) override {
        ++destroyed;
        delete instance;
    }
    int destroyed = 0;
};

// Records the arguments of each load and returns a new instance at once, loaded or still loading.
// `made` does not own its instances: an entry dangles once its object has released the model, so
// tests use only the latest ones.
class ScriptedLoader : public ModelLoader {
public:
    ModelInstance* load(const NameArg& name, void*, const uint8_t* ticket, int32_t size, uint8_t fixed, bool flag) override {
        names.emplace_back(name.c_str());
        // Copies the bytes, so the record stays valid after the object's ticket is released.
        tickets.emplace_back(ticket, ticket + size);
        fixed_bytes.push_back(fixed);
        flags.push_back(flag);
        auto* m = new ModelInstance();
        m->owner = &owner;
        m->load_state = arrival == Arrival::kAtOnce ? 3 : 1;
        m->load_micros = micros;
        made.push_back(m);
        return m;
    }
    Arrival arrival = Arrival::kAtOnce;
    int32_t micros = 0;
    OwnedInstances owner;
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> tickets;
    std::vector<uint8_t> fixed_bytes;
    std::vector<bool> flags;
    std::vector<ModelInstance*> made;
};

class CountingPart : public InteractiveObject {
public:
    CountingPart(ScriptedLoader* l, JobQueue* q, InteractiveObjectType t = InteractiveObjectType::kPlainPart)
        : InteractiveObject(nullptr, l, q, nullptr, nullptr, nullptr, t) {}
    // The base class runs first, so the new model is in place before the next one is requested.
    // `chain` is lowered before the request because a request that completes at once re-enters
    // this method. Each name in the chain is different; a repeated name would complete with the
    // shown model and never reach the loader.
    void on_model_loaded(ModelInstance* m) override {
        ++arrivals;
        InteractiveObject::on_model_loaded(m);
        if (chain > 0) {
            --chain;
            request_model(model_loader, job_queue, model_context, ("chain" + std::to_string(chain)).c_str(), this);
        }
    }
    int arrivals = 0;
    int chain = 0;
};

TEST(ModelRequest, AtOnceLaterAndNever) {
    ScriptedLoader loader;
    JobQueue queue;
    CountingPart part(&loader, &queue);
    InteractiveObject::request_model(&loader, &queue, nullptr, "post", &part);
    ASSERT_EQ(loader.names.size(), 1u);
    EXPECT_EQ(loader.names[0], "post");
    EXPECT_EQ(loader.tickets[0], (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x01}));
    EXPECT_EQ(loader.fixed_bytes[0], 255);
    EXPECT_FALSE(loader.flags[0]);
    EXPECT_EQ(part.arrivals, 1);
    EXPECT_EQ(part.model, loader.made[0]);
    EXPECT_EQ(queue.pending(), 0);

    // The same name again: completes with the shown model, no new load.
    InteractiveObject::request_model(&loader, &queue, nullptr, "post", &part);
    EXPECT_EQ(loader.names.size(), 1u);
    EXPECT_EQ(part.arrivals, 2);

    // Later: it waits in the queue until the instance has loaded.
    loader.arrival = Arrival::kLater;
    InteractiveObject::request_model(&loader, &queue, nullptr, "rail", &part);
    EXPECT_EQ(part.arrivals, 2);
    EXPECT_EQ(queue.pending(), 1);
    // run_completed returns how many jobs it finished. A job whose instance is still loading stays
    // in the queue for a later call.
    EXPECT_EQ(queue.run_completed(), 0);
    loader.made.back()->load_state = 3;
    EXPECT_EQ(queue.run_completed(), 1);
    EXPECT_EQ(part.arrivals, 3);
    EXPECT_EQ(part.model, loader.made.back());
    EXPECT_EQ(loader.owner.destroyed, 1);  // the first model gave way

    // Never: the object stays pending and not ready.
    loader.arrival = Arrival::kNever;
    CountingPart waiting(&loader, &queue);
    InteractiveObject::request_model(&loader, &queue, nullptr, "gate", &waiting);
    queue.run_completed();
    EXPECT_EQ(waiting.arrivals, 0);
    EXPECT_EQ(waiting.model_pending, 1);
    EXPECT_FALSE(waiting.is_ready());
    // `waiting` is destroyed before the queue, so its job is removed first; otherwise the queue
    // would be left with a pointer to a dead object. The instance was never handed over, so the
    // test deletes it.
    queue.forget(&waiting);
    delete loader.made.back();
    part.release_model();
    EXPECT_EQ(part.ticket, nullptr);

    // Panels ask with the flag set.
    loader.arrival = Arrival::kAtOnce;
    CountingPart panel(&loader, &queue, InteractiveObjectType::kSlotPanel);
    InteractiveObject::request_model(&loader, &queue, nullptr, "panel", &panel);
    EXPECT_TRUE(loader.flags.back());
    panel.release_model();
}

TEST(ModelRequest, LoadsCompletedAtOnceAreTracedWithTheLoaderTime) {
    // The trace is shared by the whole program, so it is emptied before the test and again at its
    // end.
    TimingTrace::clear();
    ScriptedLoader loader;
    JobQueue queue;
    CountingPart part(&loader, &queue);
    loader.micros = 1250;
    InteractiveObject::request_model(&loader, &queue, nullptr, "post", &part);
    ASSERT_EQ(TimingTrace::count(), 1);
    TimingTraceEntry e{};
    ASSERT_TRUE(TimingTrace::copy(0, &e));
    EXPECT_EQ(e.channel, 0);
    EXPECT_EQ(e.number, 1250.0);
    EXPECT_NE(std::string(e.text).find("1250"), std::string::npos) << e.text;

    // The same name again made no load; a later arrival completes through the queue untraced.
    InteractiveObject::request_model(&loader, &queue, nullptr, "post", &part);
    loader.arrival = Arrival::kLater;
    // The loader still reports 1250 microseconds here, so the count stays at 1 because of the path
    // taken, not for want of a time.
    InteractiveObject::request_model(&loader, &queue, nullptr, "rail", &part);
    loader.made.back()->load_state = 3;
    EXPECT_EQ(queue.run_completed(), 1);
    EXPECT_EQ(TimingTrace::count(), 1);
    part.release_model();
    TimingTrace::clear();
}

TEST(ModelRequest, AtMostEightCompletionsNest) {
    ScriptedLoader loader;
    JobQueue queue;
    CountingPart part(&loader, &queue);
    // With "start" that makes 11 loads. "start" and "chain9" down to "chain3" complete inside one
    // another, which is 8 arrivals and leaves `chain` at 2. The request for "chain2" is the ninth
    // level and goes to the queue, which ends the recursion.
    part.chain = 10;  // every arrival asks for the next model at once
    InteractiveObject::request_model(&loader, &queue, nullptr, "start", &part);
    EXPECT_EQ(part.arrivals, 8);
    // The ninth nested request completes through the job queue.
    EXPECT_EQ(queue.pending(), 1);
    // Counts as one job, although "chain1" and "chain0" complete inside it: the nesting starts
    // afresh here, and 8 + 3 gives 11 arrivals.
    EXPECT_EQ(queue.run_completed(), 1);
    EXPECT_EQ(part.arrivals, 11);
    EXPECT_EQ(loader.names.size(), 11u);
    part.release_model();
}

TEST(ModelRequest, ReleasedObjectsLeaveTheQueue) {
    ScriptedLoader loader;
    loader.arrival = Arrival::kLater;
    JobQueue queue;
    SetupWorkspace::Services services;
    services.model_loader = &loader;
    services.job_queue = &queue;
    // Declared after the loader and the queue, so it is destroyed before them and can still reach
    // both while it shuts down.
    SetupWorkspace ws(services);
    SetupGraph* source = graph_new<SetupGraph>();
    auto* item = graph_new<SetupItem>();
    item->item_kind = 3;
    source->add_item(item);
    ws.load_graph(*source, nullptr);
    graph_delete(source);
    InteractiveObject* placed = ws.root_at(ws.root_count() - 1);
    InteractiveObject::request_model(&loader, &queue, nullptr, "bench", placed);
    ASSERT_EQ(queue.pending(), 1);
    ws.release();
    // Releasing the workspace also withdraws the jobs of its objects. A job left behind would
    // later complete into a deleted object; `placed` must not be used from here on.
    EXPECT_EQ(queue.pending(), 0);
    // The model never arrived, so no object took it over and the test frees it.
    delete loader.made.back();
}

}  // namespace
