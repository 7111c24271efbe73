/*
 * Lets a script run one service call at a time and wait for it by polling. Starting a call first
 * cancels the one still held, and a poll that finds the call complete finishes and deletes it. The
 * slot owns the call it holds but only borrows the service, which must stay alive for as long as
 * start may be called.
 */
#include "script/binding/modules/pending_call_slot.h"

#include <new>


// The call is cancelled while its object still exists and deleted afterwards; clearing the pointer
// makes a second drop do nothing.
void PendingCallSlot::drop() {
    if (!pending) return;
    pending->cancel();
    delete pending;
    pending = nullptr;
}

void PendingCallSlot::start(const InputSourceId& source, const NameArg& text) {
    drop();
    // Without a service the old call is still dropped and the slot is left idle.
    pending = service ? service->start(source, text) : nullptr;
}

bool PendingCallSlot::poll(float dt) {
    // An idle slot counts as complete, so a script waiting for true also stops when start produced
    // no call.
    if (!pending) return true;
    if (!pending->is_complete(dt)) return false;
    pending->finish();
    delete pending;
    pending = nullptr;
    return true;
}

namespace {

PendingCallSlot* slot_self(lua_State* L) { return lua_self<PendingCallSlot>(L, g_pending_call_slot_class); }
void construct_slot(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* service = static_cast<PendingCallService*>(
        LuaBinding::to_native(L, &g_pending_call_service_class.descriptor, first, nullptr));
    new (object) PendingCallSlot{service, nullptr};
}
// Destroying the script object cancels a call that is still running.
void destruct_slot(LuaClassDescriptor*, void* object) { static_cast<PendingCallSlot*>(object)->drop(); }
int slot_start(lua_State* L) {
    PendingCallSlot* s = slot_self(L);
    auto* source = static_cast<InputSourceId*>(LuaBinding::to_native(L, &g_input_source_id_class.descriptor, 2, nullptr));
    NameArg text = LuaBinding::check_name_arg(L, 3);
    s->start(*source, text);
    return 0;
}
int slot_poll(lua_State* L) {
    PendingCallSlot* s = slot_self(L);
    lua_pushboolean(L, s->poll(static_cast<float>(luaL_checknumber(L, 2))));
    return 1;
}
int slot_idle(lua_State* L) {
    lua_pushboolean(L, slot_self(L)->idle());
    return 1;
}

const LuaMethod kSlotMethods[] = {{"start", slot_start}, {"poll", slot_poll}, {"idle", slot_idle}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_pending_call_service_class, &g_input_source_id_class};

}  // namespace

constinit const LuaClassSpec kPendingCallServiceSpec{.name = "PendingCallService",
                                                     .bound = &g_pending_call_service_class,
                                                     .storage = kLuaStorageAbstract, .collectable = false};
constinit const LuaClassSpec kPendingCallSlotSpec{.name = "PendingCallSlot", .bound = &g_pending_call_slot_class,
                                                  .size_of = lua_size_of<PendingCallSlot>, .construct = construct_slot,
                                                  .ctor_arg_count = 1, .destruct = destruct_slot,
                                                  .methods = kSlotMethods, .prerequisites = kSlotPrerequisites};
