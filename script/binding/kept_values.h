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
// Code that stores a pointer from any other argument, or pushes a view of another argument,
// says so through keep_argument or push_view; a constructor that stores an argument, through
// keep_constructor_argument.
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
// Keeps the argument at `arg` with the method's self (stack index 1) under the offset of `field`
// inside self, where the method stored a pointer into or to that argument.
void keep_argument(lua_State* L, int arg, const void* field);
// Pushes what the instance at owner_index keeps under `key`, or nil.
void push_kept_value(lua_State* L, int owner_index, int32_t key);
// Where the instance at stack index 1 keeps the script value it stored a pointer to `object` from
// (under `key`), pushes that value and returns true: a getter of a stored reference hands back the
// value itself, never a copy or a push that moves the object's contents. A kept value since
// destroyed is pushed too (it reads as destroyed). Pushes nothing and returns false when nothing
// of class d is kept there or what is kept is no longer that object.
bool push_kept_reference(lua_State* L, int32_t key, LuaClassDescriptor* d, const void* object);
// The same for a member field of the instance at stack index 1 (kept under the field's offset).
bool push_kept_member(lua_State* L, const void* field, LuaClassDescriptor* d, const void* object);
// Gives the instance at to_index everything the instance at from_index keeps (a copy points where
// its original does).
void copy_kept_values(lua_State* L, int from_index, int to_index);
// The key under which a view keeps the value it views into.
constexpr int32_t kViewOwnerKey = -1;
// Constructor argument i (from 0) of an instance.
constexpr int32_t kConstructorArgumentKey = -64;
// Keys from here downwards are free for a class's own use.
constexpr int32_t kOwnKeys = -1024;
// Pushes a reference to `object`, a part of the value at owner_index or storage that value owns,
// which keeps that value alive while the reference lives, so that a script holding only the view
// never reads a collected owner. Null pushes nil.
int push_view(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index);
// The same for an instance of a bound class; the owner is most often the method's self.
inline int push_view(lua_State* L, LuaBoundClass& bound, const void* object, int owner_index = 1) {
    return push_view(L, &bound.descriptor, object, owner_index);
}
// Whether every owner up the chain of the view at stack index `index` still has its object. (The
// view's own object word is left as it is: a value that owns its object still finalises it.)
bool view_owner_alive(lua_State* L, int index);
// A native object that its owner frees while script values may still refer to it (a slot's
// blender, a host's attachment system, a grid's entries) is handed out as one script value, found
// by the object's address in a registry table of weak values: when the owner frees the object it
// detaches that value, which then reads as destroyed.
// Pushes the value handed out for `object` of class d (while it still refers to the object), else
// pushes a reference to it (push_object: it keeps the running function's argument 1) and makes
// that the value handed out for it. Null pushes nil.
int push_handed_out(lua_State* L, LuaClassDescriptor* d, const void* object);
inline int push_handed_out(lua_State* L, LuaBoundClass& bound, const void* object) {
    return push_handed_out(L, &bound.descriptor, object);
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
// The binding core's own keep steps (see above).
void keep_caller_with_reference(lua_State* L);
// Called from a construct callback (the new instance is on top of the stack): the instance keeps
// the argument at `arg`, its constructor argument number `position` (from 0).
void keep_constructor_argument(lua_State* L, int arg, int32_t position);
void keep_assigned_value(lua_State* L, int instance, int value_index, int key_index, int32_t offset);
}  // namespace LuaBinding
