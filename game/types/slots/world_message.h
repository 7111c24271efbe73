#pragma once
// Messages to a world's named records: a message is created (by a controller or a script), posted
// to a message sink, and applied later to a world; it can also pass through a visitor to be
// recorded or transmitted. The sink keeps the messages posted to it, in posting order, each with
// one reference, until they are applied.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/state/visitor.h"
#include "script/binding/script_bound_object.h"
#include "script/hosting/entity_world.h"

class WorldMessage : public ScriptBoundObject, public InterfaceBase {
public:
    WorldMessage() : ScriptBoundObject(this, 0) {}
    ~WorldMessage() override = default;

    virtual NameHandle* kind_name() const = 0;  // a new reference
    virtual void visit(Visitor* visitor) = 0;
    // Changes the world's records. Messages that report events append them to the script list at
    // events_index of L (none when L is null).
    virtual void apply(int64_t time, EntityWorld* world, lua_State* L, int events_index) = 0;

    void retain() { ++ref_count; }
    // Drops one reference; the last one of a message made by `make_message`, or of a script-made
    // message whose script value is gone, frees it.
    void release();

private:
    void free_script_owned();

public:
    int32_t ref_count = 0;
    const char* class_name = nullptr;
    uint8_t flag = 0;
    bool heap_owned = false;   // made by make_message: the last release deletes it
    // Made by a script constructor in its value's engine-heap block: freed once the script value
    // is collected and no reference is left.
    bool script_owned = false;
    bool script_released = false;
    uint8_t reserved[4] = {};  // derived fields start at the 56-byte boundary

    void on_script_released() override;
};
static_assert(sizeof(WorldMessage) == 56);

// A message of type T made on the engine heap, released by its last reference.
template <typename T, typename... Args>
T* make_message(Args&&... args) {
    T* m = new T(static_cast<Args&&>(args)...);
    m->heap_owned = true;
    return m;
}

class MessageSink {
public:
    ~MessageSink();
    // Keeps the message (one more reference) until it is applied.
    void post(WorldMessage* message);
    int32_t pending() const { return static_cast<int32_t>(queue_.size()); }
    const WorldMessage* at(int32_t i) const { return queue_[static_cast<size_t>(i)]; }
    // Applies every pending message in posting order, then drops them.
    void apply_all(int64_t time, EntityWorld* world, lua_State* L = nullptr, int events_index = 0);
    void clear();

private:
    std::vector<WorldMessage*> queue_;
};

// A visitor that remembers the last value seen under a key (the reference for values sent as
// differences) and carries a flag word; while the flag word is set, decoded times are not stored.
class HistoryVisitor : public Visitor {
public:
    bool last_value(int32_t key, int64_t* out) const;
    void record(int32_t key, int64_t value);
    uint32_t flag_word = 0;

private:
    struct Entry {
        int32_t key;
        int64_t value;
    };
    std::vector<Entry> history_;
};

// The world's record filed under the name: element 0 of the table of that name's hash, when the
// table has one and holds such records of numbers (holds_number_records: its elements hold `size`
// bytes and are of no class, of numbers only or of the record's class `record`); null otherwise.
struct LuaClassDescriptor;
void* world_record(EntityWorld* world, const char* name, int32_t size, const LuaClassDescriptor* record = nullptr);
