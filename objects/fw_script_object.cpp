/*
 * Ties a framework object's reference count to its script userdata and decides which script class
 * the object is pushed with. The count, the pin and the script handle together settle the
 * lifetime: whichever side lets go last deletes the object. Class registration fills s_class_map;
 * fw_script_push searches it when it meets an object whose table the binding core does not know
 * yet, and records the answer there, which spares later objects with that table the search.
 */
#include "objects/fw_script_object.h"

#include "objects/core/fw_list.h"

FwType* FwScriptObject::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ScriptObject", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_object_type());
        fw_type_add_interface(c->type, fw_core_object_interface_type(),
                              fw_interface_offset<FwScriptObject, FwObjectInterface>());
    });
}

FwType* FwScriptRoot::type() {
    static FwType* s_type;
    if (!s_type) {
        s_type = fw_type_get_by_symbol(fw_symbol_from_name("ScriptRoot"), fw_type_factory_class,
                                       [](FwTypeInitContext* c) { c->set_base(FwScriptObject::type()); });
    }
    return s_type;
}

namespace {
const FwTypeRegistration s_script_object_type([] { FwScriptObject::type(); });
const FwTypeRegistration s_script_root_type([] { FwScriptRoot::type(); });
}  // namespace

FwScriptObject::FwScriptObject() : ScriptBoundObject(static_cast<FwObject*>(this)) {
    // The creation reference is a native hold.
    value_pin_.held = 1;
}

FwScriptObject::~FwScriptObject() { forget_value_pin(); }

int32_t FwScriptObject::add_ref() {
    // One pin serves all native references, so further add_ref calls find it set and go straight
    // to the count.
    if (pinned != 1) LuaBinding::pin(this);
    const int32_t count = add_ref_count();
    // The hold changes on the step from 0 to 1; going from 1 to 2 leaves it as it is.
    if (count == 1) set_native_held(true);
    return count;
}

int32_t FwScriptObject::destroy() {
    // An object that had no reference beyond its creation reference was not pinned, so the pin is
    // tested before it is taken off.
    if (pinned) LuaBinding::unpin(this);
    set_native_held(false);
    // Without a handle there is no userdata left to wait for, so the object goes now. With one,
    // on_script_released() deletes it later, when it finds the count at 0.
    if (script_handle == kNoScriptHandle) {
        delete_object(kFwDeleteFree);
        return 0;
    }
    return 1;
}

void FwScriptObject::on_script_released() {
    // The creation reference does not pin: an object whose userdata goes while native code still
    // counts a reference stays alive.
    if (ref_count() > 0) return;
    delete_object(kFwDeleteFree);
}

void fw_raise_property_changed_on_interface(FwScriptObject* object, const char* name) {
    if (!object || !object->property_changed.is_bound()) return;
    const FwSymbol symbol = fw_symbol_from_buffer(name);
    object->property_changed.raise(object, &symbol);
}

// ---- script classes ---------------------------------------------------------------------------

namespace {
struct ClassMapEntry {
    FwType* type;
    LuaClassDescriptor* descriptor;
};
constinit FwList<ClassMapEntry> s_class_map{};
}  // namespace

void fw_script_class_map(FwType* type, LuaClassDescriptor* d) {
    if (!type || !d) return;
    // A type keeps one entry. Registering it again replaces the class in place; a second entry
    // would not be reached by the searches, which stop at the first match.
    for (ClassMapEntry& e : s_class_map) {
        if (e.type == type) {
            e.descriptor = d;
            return;
        }
    }
    s_class_map.push({type, d});
}

FwType* fw_script_type_of(const LuaClassDescriptor* d) {
    for (const ClassMapEntry& e : s_class_map)
        if (e.descriptor == d) return e.type;
    return nullptr;
}

LuaClassDescriptor* fw_script_class_of(const FwObject* object) {
    if (!object) return nullptr;
    // Climbs from the object's own type towards the root and takes the first mapped type. If C has
    // no entry but its base B has one, B's class is returned even when B's own base is mapped too.
    for (const FwType* t = object->get_type(); t; t = t->base()) {
        for (const ClassMapEntry& e : s_class_map) {
            if (e.type == t) return e.descriptor;
        }
    }
    return nullptr;
}

int fw_script_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // The pointer must be the address of the FwObject part: the cast from void* adjusts nothing,
    // so the address of another base of the same object would be misread.
    auto* so = static_cast<FwScriptObject*>(static_cast<FwObject*>(const_cast<void*>(object)));
    // The runtime finds a userdata's class by the object's table; make sure the object's own class
    // is known under it (the most derived registered framework type, else the pushing class).
    uintptr_t identity = *reinterpret_cast<const uintptr_t*>(so->ScriptBoundObject::owner);
    if (!LuaBinding::descriptor_for_identity(identity)) {
        LuaClassDescriptor* target = fw_script_class_of(so);
        // The class found by type is kept when it is a kind of the pushing class; otherwise the
        // pushing class is recorded for this table.
        if (!target || !target->is_a(d)) target = d;
        bool is_new = false;
        const int32_t index = LuaBinding::type_index(0, &identity, &is_new);
        if (index != -1) {
            LuaBinding::LuaTypeEntry* entry = LuaBinding::type_entry(index);
            entry->identity = identity;
            entry->descriptor = target;
        }
    }
    LuaBinding::push_bound(so, L);
    return 1;
}

int fw_script_finalize(lua_State* L) { return shared_object_gc(L); }

LuaBoundClass g_fw_script_root_class;

int fw_script_ref_count(lua_State* L) {
    auto* object = static_cast<FwObject*>(LuaBinding::to_native(L, &g_fw_script_root_class.descriptor, 1, nullptr));
    lua_pushinteger(L, object->ref_count());
    return 1;
}

namespace {
// Builds a throwaway object to read the first word of its FwObject part, the same word
// fw_script_push reads as an object's identity.
uintptr_t read_root_identity() {
    FwScriptRoot probe;
    return *reinterpret_cast<const uintptr_t*>(static_cast<FwObject*>(&probe));
}

constexpr LuaProperty kRootProperties[] = {{"refCount", fw_script_ref_count, nullptr}};

const LuaClassSpec kFwScriptRootSpec{.name = "FrameworkObject",
                                     .bound = &g_fw_script_root_class,
                                     .storage = kLuaStorageFrameworkRef,
                                     .alignment = 8,
                                     .bound_part_offset = lua_bound_part_offset<FwScriptRoot>(),
                                     .push = fw_script_push,
                                     .finalizer = fw_script_finalize,
                                     .identity = LuaTypeIdentity::kFromInstance,
                                     .read_identity = read_root_identity,
                                     .properties = kRootProperties};
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kFwScriptRootSpec, FwScriptRoot::type);
