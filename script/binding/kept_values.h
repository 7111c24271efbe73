#pragma once
// Values an instance keeps alive because it points into them, and owners its views keep alive.
//
// Every instance (a bound userdata, or a table bound to an object) may keep script values: a member
// or property that stores a pointer into a script value, a constructor or method that stores an
// argument, keeps that value with the instance; a view (a reference into an instance, into storage
// the instance owns, or to an object the instance points to) keeps its owner the same way. Kept
// values live in a registry table with weak keys, so they outlive their instance by at least the
// collection that finalises it (a finaliser that waits for a job reading a kept value runs while
// the value is intact). The script machine's weak tables are not ephemerons: a value that keeps
// its own owner (an instance storing a view of itself) stays until the state closes.
//
// What the binding core keeps by itself, so that no bound class has to remember:
// - a reference pushed (push_object) while a bound function runs keeps the function's argument 1
//   (the method's self, or the value a static function was given first); a value made over memory
//   of its own (new_reference_instance) keeps nothing;
// - assigning an instance of an object class to a member or property keeps it with the instance
//   under that member (assigning anything else drops what was kept there).
// Code that stores a pointer from any other argument says so through keep_argument (a
// constructor, through keep_constructor_argument); a push of a pointer that came from any other
// argument names the value it points into (push_object with an owner, push_view); an element of a
// container that moves its storage is handed out as an element view, a value lent to a script
// function for one call as a call's value (push_for_call), and an object its owner frees in a later
// call as the value handed out for it (push_handed_out), which the owner detaches.
//
// A view whose owner has been destroyed (released, or finalised by a script's own call) reads as
// destroyed: the binding core checks the chain of owners before it hands a view's object out.
#include <cstdint>

#include "script/binding/lua_class.h"

namespace LuaBinding {
// A member assignment calls its setter with the instance at stack index 1 and the value at
// kMemberValueIndex. keep_member_value keeps the value with the instance under the member's offset
// (nil or none drops what was kept there) and does nothing when the setter is called any other
// way.
constexpr int kMemberValueIndex = 3;
void keep_member_value(lua_State* L, int arg, const void* field);
// Keeps the value at value_index with the instance at owner_index under `key` (nil or none drops
// what was kept there). Non-negative keys are member offsets; the negative keys below are the
// binding core's; a class's own keys lie at or below kOwnKeys.
void keep_with_owner(lua_State* L, int owner_index, int32_t key, int value_index);
// Keeps the value at value_index with the instance at owner_index under the address of a native
// object `key` (one of the owner's own, which stores a pointer to or into that value); a
// value_index of 0 drops what is kept there.
void keep_with_owner(lua_State* L, int owner_index, const void* key, int value_index);
// Keeps the argument at `arg` with the method's self (stack index 1) under the offset of `field`
// inside self, where the method stored a pointer into or to that argument.
void keep_argument(lua_State* L, int arg, const void* field);
// Pushes what the instance at owner_index keeps under `key`, or nil.
void push_kept_value(lua_State* L, int owner_index, int32_t key);
// The instance's own table, for an instance whose native object lives and dies with its script
// value (its memory in the userdata), or whose object keeps that value alive while anything else
// holds it (an interface node's pin slot): the environment table of its userdata, which the collector
// reaches only through the instance, so that what the instance keeps there (a handler, a
// listener, a value it refers to) may refer back to it and still be collected with it, where a
// kept value above would keep such a cycle until the state closes. Pushes the table and returns
// true; with `create` the table is made when the instance has none yet. An instance that is a
// table bound to an object keeps its own table as a kept value (such a cycle is not collected).
// False, with nothing pushed, when there is none (or the value at `instance` is no instance).
bool push_own_table(lua_State* L, int instance, bool create);
// Where the instance at stack index 1 keeps the script value it stored a pointer to `object` from
// (under `key`), pushes that value and returns true: a getter of a stored reference hands back the
// value itself, never a copy or a push that moves the object's contents. A kept value since
// destroyed is pushed too (it reads as destroyed). Pushes nothing and returns false when nothing
// of class d is kept there or what is kept is no longer that object.
bool push_kept_reference(lua_State* L, int32_t key, LuaClassDescriptor* d, const void* object);
// The same for a member field of the instance at stack index 1 (kept under the field's offset).
bool push_kept_member(lua_State* L, const void* field, LuaClassDescriptor* d, const void* object);
// Whether what the instance at owner_index keeps under `key` (keep_argument: the offset of the
// field that stores the pointer) is a value of class d that still reaches `object`. A stored
// pointer whose value was destroyed since (released by its owner, which detached the value, or
// finalised) reads false, and so does one whose value is no longer kept: the use it would serve is
// refused instead of reaching freed memory.
bool kept_value_reaches(lua_State* L, int owner_index, int32_t key, LuaClassDescriptor* d, const void* object);
// The same for a value kept under the address of a native object (keep_with_owner with that key).
bool kept_value_reaches(lua_State* L, int owner_index, const void* key, LuaClassDescriptor* d, const void* object);
// Gives the instance at to_index everything the instance at from_index keeps (a copy points where
// its original does).
void copy_kept_values(lua_State* L, int from_index, int to_index);
// The key under which a view keeps the value it views into.
constexpr int32_t kViewOwnerKey = -1;
// Constructor argument i (from 0) of an instance.
constexpr int32_t kConstructorArgumentKey = -64;
// Keys from here downwards are free for a class's own use.
constexpr int32_t kOwnKeys = -1024;
// A view of a part of the value at owner_index (the method's self by default): the push of a
// reference given its owner (push_object with an owner, lua_class.h) for an instance of a bound
// class. Null pushes nil.
inline int push_view(lua_State* L, LuaBoundClass& bound, const void* object, int owner_index = 1) {
    return push_object(L, &bound.descriptor, object, owner_index);
}
// Element views. An element of a container that grows, shrinks or moves its storage (a
// std::vector, a DynArray, a list whose `append`, `insert`, `remove` or `clear` moves its elements)
// is never handed out at its address: a view of it is the container and the position, and every
// use of the view finds the element again through `at` (null when the container no longer holds
// that position, and the view then reads as destroyed, until the position is filled again). The
// container itself must stay where it is while the value at owner_index lives (it is a part of
// that value, or storage it owns); the view keeps that value alive. owner_index may be
// kStateOwned for a container the state keeps for its whole life.
using ElementAt = const void* (*)(const void* container, int32_t index);
int push_element_view(lua_State* L, LuaClassDescriptor* d, const void* container, int32_t index, ElementAt at,
                      int owner_index);
template <typename Container>
const void* container_element(const void* container, int32_t index) {
    const auto& c = *static_cast<const Container*>(container);
    return index >= 0 && static_cast<size_t>(index) < c.size() ? &c[static_cast<size_t>(index)] : nullptr;
}
// A view of element `index` of a std::vector (or any container with size() and operator[]).
template <typename Container>
int push_element_view(lua_State* L, LuaBoundClass& bound, const Container& container, int32_t index,
                      int owner_index = 1) {
    return push_element_view(L, &bound.descriptor, &container, index, container_element<Container>, owner_index);
}
// Call scopes. What a native call hands a script function for the length of that call only (a
// scissor stack on the caller's stack, a frame's event record, a draw buffer lent for one draw) is
// pushed with push_for_call while a LuaCallScope lives on the native stack: once the scope ends
// (the call returned, or raised through it) every value pushed in it reads as destroyed, so a
// handler that keeps one is told so a frame later instead of reading a dead stack. The scope does
// nothing to the script state when it ends, so it may end while an error unwinds.
class LuaCallScope {
public:
    LuaCallScope();
    ~LuaCallScope();
    LuaCallScope(const LuaCallScope&) = delete;
    LuaCallScope& operator=(const LuaCallScope&) = delete;

private:
    uint32_t depth_;
};
// A reference to `object` that lives as long as the innermost LuaCallScope; outside any scope
// it reads as destroyed from the start. Null pushes nil.
int push_for_call(lua_State* L, LuaClassDescriptor* d, const void* object);
inline int push_for_call(lua_State* L, LuaBoundClass& bound, const void* object) {
    return push_for_call(L, &bound.descriptor, object);
}
// Whether the view at stack index `index` can be used: every owner up its chain still has its
// object, and where the view (or an owner) is an element view or a call's value, its element is
// still there or its call still runs. An element view's object word is set to where its element
// lies now. (A view's object word is otherwise left as it is: a value that owns its object still
// finalises it.)
bool view_owner_alive(lua_State* L, int index);
// A native object that its owner frees while script values may still refer to it (a slot's
// blender, a host's attachment system, a grid's entries) is handed out as one script value, found
// by the object's address in a registry table of weak values: when the owner frees the object it
// detaches that value, which then reads as destroyed.
// Pushes the value handed out for `object` of class d (while it still refers to the object), else
// pushes a reference to it (push_object: it keeps the running function's argument 1, or with an
// owner index the value there, as push_object with an owner does) and makes that the value handed
// out for it. Null pushes nil.
int push_handed_out(lua_State* L, LuaClassDescriptor* d, const void* object);
int push_handed_out(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index);
inline int push_handed_out(lua_State* L, LuaBoundClass& bound, const void* object) {
    return push_handed_out(L, &bound.descriptor, object);
}
inline int push_handed_out(lua_State* L, LuaBoundClass& bound, const void* object, int owner_index) {
    return push_handed_out(L, &bound.descriptor, object, owner_index);
}
// The value at value_index is from now on the one handed out for `object`.
void set_handed_out(lua_State* L, const void* object, int value_index);
// Pushes the value handed out for `object` and returns true while one still refers to it; else
// pushes nothing and returns false. A value the collector has picked to finalise is no longer
// found, so native code that holds it on the stack keeps only what is still reachable: an
// instance that set itself as handed out at its construction is kept alive across a call into a
// script that could otherwise drop and collect it.
bool push_handed_out_value(lua_State* L, const void* object);
// The owner has freed `object` (null: nothing): the value handed out for it reads as destroyed.
void detach_handed_out(lua_State* L, const void* object);
// The same in the script state the engine runs (the calling one during a bound call); nothing
// when no state runs (what is freed after the state closed was handed to no script still alive).
void detach_handed_out(const void* object);
// Tells the collector of native memory an instance holds that it cannot see: it runs as far as if
// the script had allocated that much (constructors that take large native blocks do so through the
// binding core by themselves).
void charge_native_bytes(lua_State* L, uint64_t bytes);
// A finaliser's last step: the native memory charged to the script heap's budget for the instance
// whose userdata block is `block` (what its constructor took) is given back. Nothing for one
// that had none.
void release_native_charge(lua_State* L, const void* block);
// Charges `bytes` of native memory to the bound instance at `index` (a value the engine handed
// out whose object is native memory the collector does not see), given back when the instance is
// finalised; false when the budget has no room even after a full collection (the charge stays).
bool charge_value(lua_State* L, int index, uint64_t bytes);

// Native memory a bound call keeps (the calling thread's large-block count over the call, less
// what the calls and constructions inside it settled already) is settled once the call returns,
// around every native function a script calls: grown, it is charged to the budget with the
// instance the call was made on (arg 1, when that is a bound instance with a finaliser), so that
// a method which grows its object (a resize, a grid, a reply buffer) counts as its constructor
// does; given back, the charge of that instance shrinks by as much (never below 0). A growth the
// budget has no room for even after a full collection is a script error naming the call (the
// instance keeps what it took, charged, until it is dropped). `grown` is what the wrapper saw;
// returns `results` when the call stands.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int64_t t_settled_native_bytes;
int settle_call_growth(lua_State* L, int64_t grown, int results);
// Raises the error of argument `arg` when a size a script gives asks for more native memory
// (`bytes`) than the script's memory budget could ever hold: the block is refused before it is
// taken (and its pages touched), not charged after.
void check_native_request(lua_State* L, int arg, uint64_t bytes);
// Makes the state's tables of kept values and of values handed out (a state's bring-up does, so
// that no hand-out makes them: the allocation would run a collector step, and the finalisers it
// calls, in the middle of the hand-out).
void install_kept_tables(lua_State* L);
// Keeps the value at value_index (0, nil or none: drops what is kept there) with the value that
// holds the bytes of the instance at `instance` (the instance itself, or for a view the value whose
// memory it points into), in that value's own table (push_own_table) under `key`: the address of
// the field that stores the value, or a pointer to or into it. A value that refers back to its
// holder is collected with it. Memory no script value holds keeps its values in a table of the
// state's.
void keep_in_holder(lua_State* L, int instance, const void* key, int value_index);
// Pushes what keep_in_holder keeps under `key` for the instance at `instance` (nil when nothing).
void push_from_holder(lua_State* L, int instance, const void* key);
// Script-value members: a field (an int32_t) that stands for any script value a script gives it
// (a handler, a context, a value handed back to the script later). The value is kept in its
// holder under the field's address (keep_in_holder; a framework object's own table is its callback
// table), where the collector reaches it only through that holder. The field reads
// kScriptMemberKept while one is kept, else -1 (a field the engine filled with a registry
// reference of its own holds that, >= 0).
constexpr int32_t kScriptMemberKept = -3;
// Keeps the value at value_index (0, nil or none: drops what is kept) as member `field` of the
// instance at `instance`, and sets the field.
void keep_script_member(lua_State* L, int instance, int32_t* field, int value_index);
// Pushes the value of member `field` (nil when none), found by the field's address: native code
// that calls a handler needs no holder on the stack.
void push_script_member(lua_State* L, const int32_t* field);
// The binding core's own keep steps (see above).
void keep_caller_with_reference(lua_State* L);
// Called from a construct callback (the new instance is on top of the stack): the instance keeps
// the argument at `arg`, its constructor argument number `position` (from 0).
void keep_constructor_argument(lua_State* L, int arg, int32_t position);
void keep_assigned_value(lua_State* L, int instance, int value_index, int key_index, int32_t offset);
}  // namespace LuaBinding
