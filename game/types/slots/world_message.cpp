// World message base, message sink and record lookup.
#include "game/types/slots/world_message.h"

#include "script/binding/heap.h"
#include "script/hosting/component_table_script.h"

// Manages the lifetime of world messages, queues them in a sink, and looks up remembered values
// and world records. A script-made message needs both its last reference dropped and its script
// value collected, so release() and on_script_released() each test for the other condition and the
// later one frees it. post() takes the reference that apply_all() or clear() drops.
void WorldMessage::release() {
    if (--ref_count > 0) return;
    if (heap_owned) delete this;
    else if (script_owned && script_released) free_script_owned();
}

void WorldMessage::on_script_released() {
    if (!script_owned) return;
    script_released = true;
    if (ref_count <= 0) free_script_owned();
}

void WorldMessage::free_script_owned() {
    void* block = this;
    // The destructor is called by hand because the memory goes back to the engine heap separately.
    this->~WorldMessage();
    engine_heap().free(block);
}

MessageSink::~MessageSink() { clear(); }

void MessageSink::post(WorldMessage* message) {
    if (!message) return;
    message->retain();
    queue_.push_back(message);
}

void MessageSink::apply_all(int64_t time, EntityWorld* world, lua_State* L, int events_index) {
    // Messages applied may post further ones; those wait for the next round.
    std::vector<WorldMessage*> round;
    round.swap(queue_);
    for (WorldMessage* m : round) m->apply(time, world, L, events_index);
    // Released in a second pass, so each message outlives the whole round.
    for (WorldMessage* m : round) m->release();
}

void MessageSink::clear() {
    std::vector<WorldMessage*> round;
    round.swap(queue_);
    for (WorldMessage* m : round) m->release();
}

bool HistoryVisitor::last_value(int32_t key, int64_t* out) const {
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
        if (it->key == key) {
            *out = it->value;
            return true;
        }
    return false;
}

void HistoryVisitor::record(int32_t key, int64_t value) {
    for (Entry& e : history_)
        if (e.key == key) {
            e.value = value;
            return;
        }
    history_.push_back(Entry{key, value});
}

void* world_record(EntityWorld* world, const char* name, int32_t size, const LuaClassDescriptor* record) {
    if (!world) return nullptr;
    ComponentTable* table =
        number_record_table(world->find_table_by_hash(entity_world_name_hash(NameArg(name))), size, record);
    if (!table || table->count < 1) return nullptr;
    return table->slot_element(0);
}
