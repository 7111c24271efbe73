// Name cells, counted name arrays and the name labels of the interface overlay.
#include "game/state/jobs/name_labels.h"

#include <cstddef>

#include "script/binding/lua_class.h"
#include "ui/viewmodels/text_overlay.h"

// Holds interned names by counted reference, shows them as overlay text and lets scripts handle
// them. An array takes one reference per name and gives it back on release, so lists can be copied
// and dropped independently. The labels turn such a list into text entries which they own and also
// lend to the overlay. A name cell is a script value with its own reference, whereas the counters
// object is built from a name list and an options source.
LuaBoundClass g_name_cell_class;
LuaBoundClass g_named_counters_class;

NamedCounters::NamedCounters(const NameHandleArray& names_source, const void* options_source,
                             const NamedCounterOptions& lookup) {
    names.assign(names_source);
    NameHandleArray offered;
    for (const char* key : kNamedCounterOptionKeys) {
        if (!lookup.offers(options_source, key)) continue;
        // The reference from intern is dropped again once append has taken its own. The temporary
        // array gives up its references when the constructor ends, which leaves option_names as
        // the holder.
        NameHandle* n = StringPool::instance().intern(key);
        offered.append(n);
        name_release(n);
    }
    option_names.assign(offered);
}

// Clearing the list makes a second call harmless, so the destructor may follow an explicit
// release.
void NameHandleArray::release_all() {
    for (NameHandle* n : names) name_release(n);
    names.clear();
}

NameHandleArray& NameHandleArray::assign(const NameHandleArray& source) {
    // Without this test, assigning an array to itself would release its names and then copy an
    // empty list.
    if (&source == this) return *this;
    release_all();
    names.reserve(source.names.size());
    for (NameHandle* n : source.names) names.push_back(name_add_ref(n));
    return *this;
}

void NameLabels::remove_labels() {
    for (TextBatchEntry* e : labels) {
        // The entry leaves the overlay before it is deleted, or the overlay would keep a pointer
        // to freed memory. The overlay must therefore live as long as there are labels on it.
        if (overlay) overlay->remove_entry(e);
        e->destroy();
        delete e;
    }
    labels.clear();
}

void NameLabels::show(float size) {
    // Only the counts are compared. To show other names of the same number, call remove_labels
    // first.
    if (!overlay || labels.size() == names.names.size()) return;
    remove_labels();
    for (size_t i = 0; i < names.names.size(); ++i) {
        NameHandle* n = names.names[i];
        auto* entry = new TextBatchEntry();
        // A null name gives an empty line, so later names keep their rows: the name at index 2 is
        // always at y 960.
        overlay->add_entry(kX, kY + kLineStep * static_cast<int32_t>(i), n ? n->c_str() : "", size, nullptr, {}, entry);
        entry->set_colour(255, 255, 255, 64);
        labels.push_back(entry);
    }
}

namespace {

// Writes over raw memory without releasing anything. The cell starts with a reference to the
// pool's empty name, which destruct_cell later gives back.
void construct_cell(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<NameCell*>(object)->name = name_add_ref(StringPool::instance().empty());
}
void init_cell(uintptr_t, void* object) { construct_cell(nullptr, nullptr, object, 0, 0); }
void destruct_cell(LuaClassDescriptor*, void* object) { name_release_and_clear(static_cast<NameCell*>(object)->name); }
void* cell_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    void* p = LuaBinding::to_native(L, d, arg, nullptr);
    // The copy goes through name_assign because `out` needs a reference of its own; the returned
    // pointer is still the script's cell. When the argument yields no cell, `out` is left as it
    // was.
    if (out && p) name_assign(static_cast<NameCell*>(out)->name, static_cast<NameCell*>(p)->name);
    return p;
}
int cell_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied, and its name held, before the value is made: the allocation's collector step may run
    // a finaliser that frees what `object` points into.
    Name held = Name::share(static_cast<const NameCell*>(object)->name);
    auto* p = static_cast<NameCell*>(LuaBinding::new_value(L, d, static_cast<int32_t>(sizeof(NameCell)), 0));
    // The new value takes its own reference, as the one in `held` ends with this function.
    p->name = name_add_ref(held.get());
    return 1;
}
void cell_members(LuaClassBuilder& b) { b.field("name", &NameCell::name); }

NamedCounters* counters_self(lua_State* L) { return lua_self<NamedCounters>(L, g_named_counters_class); }
int counters_set_target(lua_State* L) {
    NamedCounters* c = counters_self(L);
    // An object of any bound class; nil leaves the old target.
    if (void* object = LuaBinding::optional_any_native(L, 2)) c->target = object;
    return 0;
}
// Takes its arguments and changes nothing.
int counters_refresh(lua_State* L) {
    counters_self(L);
    return 0;
}
const LuaMethod kCounterMethods[] = {{"set_target", counters_set_target}, {"refresh", counters_refresh}};
// There is no construct entry, in line with a type that has no default constructor.
const LuaClassSpec kCountersSpec{.name = "NamedCounters",
                                 .bound = &g_named_counters_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .methods = kCounterMethods};

// The cell supplies its own conversion, push, construct and destruct functions because each copy
// must count its reference to the name.
const LuaClassSpec kCellSpec{.name = "NameCell",
                             .bound = &g_name_cell_class,
                             .storage = kLuaStorageValue,
                             .alignment = 8,
                             .size_of = lua_size_of<NameCell>,
                             .to_native = cell_to_native,
                             .push = cell_push,
                             .construct = construct_cell,
                             .destruct = destruct_cell,
                             .init_default = init_cell,
                             .members = cell_members};
LUA_REGISTER_CLASS(kCellSpec);
LUA_REGISTER_CLASS(kCountersSpec);

}  // namespace
