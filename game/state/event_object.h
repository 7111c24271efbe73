#pragma once
// The base of the serialisable event objects: an event announces one change of the match world,
// streams itself through a Visitor and, when applied, changes the world and appends a description
// to a script list. Derived classes register their script class on top of EventObject's (run
// once, base first, through its registry slot).
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

class Visitor;
class EntityWorld;

// The object an event is applied on behalf of, pushed into the event's description through its
// class (nil when there is none).
struct EventOrigin {
    const void* object = nullptr;
    LuaClassDescriptor* descriptor = nullptr;
    int push(lua_State* L) const;
};

class EventObject {
public:
    EventObject(const char* detail_text, const char* origin_text)
        : self(this), detail_text(detail_text), origin_text(origin_text) {}
    virtual ~EventObject() = default;
    EventObject(const EventObject&) = delete;
    EventObject& operator=(const EventObject&) = delete;

    // A new reference to the class's interned type name.
    virtual NameHandle* type_name() const = 0;
    // Pushes the class table of the event's class and returns its descriptor.
    virtual LuaClassDescriptor* class_table(lua_State* L) const = 0;
    virtual int32_t class_slot() const = 0;
    virtual void set_class_slot(int32_t slot) = 0;
    // Streams the event's fields; a reading visitor overwrites them.
    virtual void visit(Visitor* visitor) = 0;
    // Applies the event to the world and appends its description to the list at list_index of L
    // (no description without a state). The script stack is left as found.
    virtual void apply(const EventOrigin& source, EntityWorld* world, lua_State* L, int list_index) = 0;

    EventObject* self;
    int16_t handle = -1;
    int16_t sequence = 0;
    const char* detail_text;
    uint64_t detail_word = 0;
    const char* origin_text;
    uint64_t origin_word = 0;
};
static_assert(sizeof(EventObject) == 56);

// Appends the table on top of the stack to the list at list_index (list[length + 1], the length
// counting a length metamethod) and pops it.
void event_append_description(lua_State* L, int list_index);

extern LuaBoundClass g_event_object_class;
