// Appearance definitions made from script tables, the text conversion between two definition
// sets, and the morphs switch.
#include "anim/appearance/appearance_definitions.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/binding/lua_class.h"

// Turns a script table into owned C++ definitions, frees them again and decides which text entries
// survive a switch between two sets. The reader walks the table depth first, and every step
// returns a success flag, so the first malformed field ends the walk. New elements are appended to
// the result before they are filled, which lets one release routine clean up a finished set and a
// half-read one alike. Strings become interned names, and script values become registry references
// with -1 for none. The Lua state used for reading must also be used for release, since the
// references live in its registry.
bool g_appearance_morphs_off = false;

// Compares lengths before bytes, so a key that is a prefix of another does not match and the input
// needs no terminator. Null handles are skipped, and an empty list reads no key.
bool AppearanceDefinitions::reads_key(const uint8_t* key, uint32_t length) const {
    for (const NameHandle* k : text_keys)
        if (k && k->length() == length && std::memcmp(k->c_str(), key, length) == 0) return true;
    return false;
}

namespace {

// Writing -1 back makes a second call harmless. Without a Lua state the number is simply forgotten
// and nothing is freed in a registry.
void unref(lua_State* L, int32_t& ref) {
    if (L && ref != -1) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = -1;
}

struct ConvertContext {
    const AppearanceDefinitions* from;
    const AppearanceDefinitions* to;
};

// Drops an entry in one case: `from` reads its key and `to` does not. With from = {model, hat} and
// to = {model}, "hat" is dropped, "model" stays because `to` reads it, and "scar" stays because
// neither set knows it.
bool keep_for(const uint8_t* key, uint32_t length, const void* context) {
    const auto* c = static_cast<const ConvertContext*>(context);
    return c->to->reads_key(key, length) || !c->from->reads_key(key, length);
}

}  // namespace

// Works on a partly filled set too: references that were not reached still hold -1 and are
// skipped. The lists end up empty and the references -1, so the object can be filled again.
void AppearanceDefinitions::release(lua_State* L) {
    for (auto& variant : variants)
        for (MaterialDefinition& m : variant) {
            name_release_and_clear(m.name);
            unref(L, m.names_function);
            unref(L, m.context_function);
            for (ParameterGroup& g : m.groups) {
                name_release_and_clear(g.name);
                for (ParameterItem& it : g.items) {
                    name_release_and_clear(it.name);
                    name_release_and_clear(it.composite_marker);
                    unref(L, it.texture_source);
                    unref(L, it.value_function);
                    unref(L, it.size_function);
                    unref(L, it.custom_name_function);
                }
            }
        }
    variants.clear();
    for (auto* list : {&morphs, &alternate_morphs}) {
        for (MorphSource& m : *list) {
            name_release_and_clear(m.morph_name);
            name_release_and_clear(m.source_name);
        }
        list->clear();
    }
    for (NameHandle*& k : text_keys) name_release_and_clear(k);
    text_keys.clear();
    // The registry entries carry the same reference numbers as morph_source_functions, so they go
    // before those are freed. Lua hands freed numbers out again, and an entry left behind could
    // then reach an unrelated value.
    appearance_parameter_registry().remove_owner(this);
    for (int32_t& f : morph_source_functions) unref(L, f);
    morph_source_functions.clear();
    unref(L, layer_list);
    for (TextureLayer& t : texture_layers) {
        name_release_and_clear(t.texture_name);
        unref(L, t.definition);
    }
    texture_layers.clear();
}

// Equal handles settle the match at once; otherwise length and bytes decide. Stored names are
// dereferenced without a null test, which holds because the table reader stores only names
// interned from string keys.
int32_t AppearanceDefinitions::texture_layer(const NameHandle* texture_name) const {
    if (!texture_name) return -1;
    for (const TextureLayer& t : texture_layers)
        if (t.texture_name == texture_name ||
            (t.texture_name->length() == texture_name->length() &&
             std::memcmp(t.texture_name->c_str(), texture_name->c_str(), texture_name->length()) == 0))
            return t.definition;
    return -1;
}

void appearance_text_convert(const AppearanceText& in, const AppearanceDefinitions& from,
                             const AppearanceDefinitions& to, AppearanceText* out) {
    // The filter passes this on as an untyped pointer and keep_for casts it back, so the two must
    // agree on the type. Swapping the two members would reverse which set's private keys are
    // dropped.
    const ConvertContext context{&from, &to};
    appearance_text_filter(in, keep_for, &context, out);
}

// ---- reading a definitions table ----
// The reader raises nothing: a malformed table stops it with an error text, and the caller
// releases what was read before it raises the script error.
namespace {

struct TableReader {
    lua_State* L;
    std::string error;

    // Keeps the first message, which is the one nearest the cause. Returning false lets callers
    // write `return fail(...)` or `check || fail(...)`.
    bool fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }
    // A new reference to the string field, or the empty name when absent; false when the field
    // is of another type.
    bool name_field(int table, const char* key, NameHandle** out, bool required, const std::string& where) {
        lua_getfield(L, table, key);
        bool ok = true;
        // Tests the exact type because lua_tolstring would also accept a number and convert it in
        // place. On failure `*out` is left unwritten.
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            *out = StringPool::instance().intern(s, static_cast<uint32_t>(n));
        } else if (lua_isnil(L, -1) && !required) {
            *out = name_add_ref(StringPool::instance().empty());
        } else {
            ok = fail(where + "." + key + ": a string expected");
        }
        // Popped only after interning, since the characters belong to the Lua string and are sure
        // to live only while it is on the stack.
        lua_pop(L, 1);
        return ok;
    }
    // A registry reference of the field's value when it is a function (or, with strings allowed,
    // a string); -1 when absent.
    bool ref_field(int table, const char* key, int32_t* out, bool strings, const std::string& where) {
        lua_getfield(L, table, key);
        const int t = lua_type(L, -1);
        // Absent leaves `*out` untouched, so the -1 comes from the field's initial value.
        if (t == LUA_TNIL) {
            lua_pop(L, 1);
            return true;
        }
        // The refused value is popped by hand here, whereas on success luaL_ref pops it. Either
        // way the stack ends at its old height.
        if (t != LUA_TFUNCTION && !(strings && t == LUA_TSTRING)) {
            lua_pop(L, 1);
            return fail(where + "." + key + (strings ? ": a function or a string expected" : ": a function expected"));
        }
        *out = luaL_ref(L, LUA_REGISTRYINDEX);
        return true;
    }
    // An absent field succeeds and leaves `*out` alone, so the caller sets the default beforehand.
    // A number must lie in lo..hi and equal its whole part: for 0..2, both 3 and 1.5 are refused.
    bool int_field(int table, const char* key, int32_t lo, int32_t hi, int32_t* out, const std::string& where) {
        lua_getfield(L, table, key);
        bool ok = true;
        if (lua_type(L, -1) == LUA_TNUMBER) {
            const lua_Number v = lua_tonumber(L, -1);
            int64_t whole;
            if (!lua_number_in_range(v, lo, hi, &whole) || static_cast<lua_Number>(whole) != v)
                ok = fail(where + "." + key + ": an integer from " + std::to_string(lo) + " to " + std::to_string(hi) + " expected");
            else
                *out = static_cast<int32_t>(whole);
        } else if (!lua_isnil(L, -1)) {
            ok = fail(where + "." + key + ": an integer expected");
        }
        lua_pop(L, 1);
        return ok;
    }
    // Pushes the list field (nil when absent: 0 elements); false when it is not a table.
    bool list_field(int table, const char* key, int32_t* count, const std::string& where) {
        lua_getfield(L, table, key);
        if (lua_isnil(L, -1)) {
            *count = 0;
            return true;
        }
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return fail(where + "." + key + ": a list expected");
        }
        *count = static_cast<int32_t>(lua_objlen(L, -1));
        return true;
    }
    // Calls f(index of the element on the stack, path) for elements 1..count of the table on top;
    // each must be a table. Pops the list.
    template <typename F>
    bool each_table(int32_t count, const std::string& where, F f) {
        // The absolute index stays valid while elements are pushed above it. `f` must leave the
        // stack as it found it, because a single pop afterwards removes the element.
        const int list = lua_gettop(L);
        bool ok = true;
        for (int32_t i = 1; ok && i <= count; ++i) {
            lua_rawgeti(L, list, i);
            // Paths grow with the nesting, so an error names the exact spot, such as
            // definitions.variants[1][2].groups[1].items[3].name.
            const std::string path = where + "[" + std::to_string(i) + "]";
            ok = lua_istable(L, -1) ? f(lua_gettop(L), path) : fail(path + ": a table expected");
            lua_pop(L, 1);
        }
        // Also removes the nil that list_field pushes for an absent list, where the loop ran zero
        // times.
        lua_settop(L, list - 1);
        return ok;
    }

    bool item(int t, const std::string& where, ParameterItem* out) {
        uint8_t format = 0;
        // These are the values an item gets when its table omits "kind" or "format": a texture
        // parameter with format 0.
        int32_t format_value = 0, kind = kParameterTexture;
        const bool ok = int_field(t, "kind", 0, 2, &kind, where) && name_field(t, "name", &out->name, true, where) &&
                        name_field(t, "composite", &out->composite_marker, false, where) &&
                        int_field(t, "format", 0, kAppearanceTextureFormats - 1, &format_value, where) &&
                        ref_field(t, "texture", &out->texture_source, true, where) &&
                        ref_field(t, "value", &out->value_function, false, where) &&
                        ref_field(t, "size", &out->size_function, false, where) &&
                        ref_field(t, "custom_name", &out->custom_name_function, false, where);
        format = static_cast<uint8_t>(format_value);
        out->kind = kind;
        out->format_selector = format;
        return ok;
    }
    bool group(int t, const std::string& where, ParameterGroup* out) {
        int32_t n = 0;
        // list_field comes last because it alone leaves a value on the stack; a failure before it
        // can return at once with nothing to pop. each_table then takes the list off.
        if (!name_field(t, "name", &out->name, true, where) || !list_field(t, "items", &n, where)) return false;
        return each_table(n, where + ".items", [&](int e, const std::string& path) {
            // Appended before reading, so names and references taken by a failing item already
            // belong to the result and get released. The pointer to back() is used up before the
            // next append can move the elements.
            out->items.emplace_back();
            return item(e, path, &out->items.back());
        });
    }
    bool material(int t, const std::string& where, MaterialDefinition* out) {
        int32_t n = 0;
        // As in group, the list is pushed last, so the early return has nothing to clean up.
        if (!name_field(t, "name", &out->name, true, where) || !ref_field(t, "names", &out->names_function, false, where) ||
            !ref_field(t, "context", &out->context_function, false, where) || !list_field(t, "groups", &n, where))
            return false;
        return each_table(n, where + ".groups", [&](int e, const std::string& path) {
            out->groups.emplace_back();
            return group(e, path, &out->groups.back());
        });
    }
    bool morphs(int t, const char* key, std::vector<MorphSource>* out) {
        int32_t n = 0;
        if (!list_field(t, key, &n, "definitions")) return false;
        return each_table(n, std::string("definitions.") + key, [&](int e, const std::string& path) {
            // The pair enters the list first, so a morph name read before a bad source name is
            // still released.
            out->push_back(MorphSource{nullptr, nullptr});
            return name_field(e, "morph", &out->back().morph_name, true, path) &&
                   name_field(e, "source", &out->back().source_name, true, path);
        });
    }
    bool definitions(int t, AppearanceDefinitions* out) {
        int32_t n = 0;
        if (!list_field(t, "variants", &n, "definitions")) return false;
        bool ok = each_table(n, "definitions.variants", [&](int v, const std::string& vpath) {
            out->variants.emplace_back();
            const int32_t count = static_cast<int32_t>(lua_objlen(L, v));
            // A variant is itself the list of its materials. The inner each_table pops the list it
            // walks and the outer one pops its element, so the inner walk gets a second copy of
            // the same table.
            lua_pushvalue(L, v);
            return each_table(count, vpath, [&](int e, const std::string& path) {
                out->variants.back().emplace_back();
                return material(e, path, &out->variants.back().back());
            });
        });
        ok = ok && morphs(t, "morphs", &out->morphs) && morphs(t, "alternate_morphs", &out->alternate_morphs);
        // When an earlier part failed, the list is not pushed, so returning here leaves the stack
        // balanced.
        if (!ok || !list_field(t, "text_keys", &n, "definitions")) return false;
        const int list = lua_gettop(L);
        for (int32_t i = 1; ok && i <= n; ++i) {
            lua_rawgeti(L, list, i);
            if (lua_type(L, -1) == LUA_TSTRING) {
                size_t len = 0;
                const char* s = lua_tolstring(L, -1, &len);
                out->text_keys.push_back(StringPool::instance().intern(s, static_cast<uint32_t>(len)));
            } else {
                ok = fail("definitions.text_keys[" + std::to_string(i) + "]: a string expected");
            }
            lua_pop(L, 1);
        }
        // Takes off the text key list, or the nil standing for an absent one, before the remaining
        // sections push their own values.
        lua_settop(L, list - 1);
        return ok && layers(t, out) && texture_layers(t, out) && morph_sources(t, out);
    }
    // {[tag] = {[source name] = function}}: script sources of morph weights, entered in the
    // parameter registry for as long as the definitions live.
    bool morph_sources(int t, AppearanceDefinitions* out) {
        const std::string where = std::string("definitions.") + kMorphSourcesKey;
        lua_getfield(L, t, kMorphSourcesKey);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        const int tags = lua_gettop(L);
        bool ok = lua_istable(L, tags) || fail(where + ": a table expected");
        if (ok) lua_pushnil(L);
        while (ok && lua_next(L, tags) != 0) {
            const int sources = lua_gettop(L);
            // The key's type is checked before lua_tostring touches it: converting a number key in
            // place would confuse lua_next. The limit counts bytes, so a 7-byte tag passes and an
            // 8-byte one fails.
            ok = (lua_type(L, -2) == LUA_TSTRING && lua_objlen(L, -2) <= 7) || fail(where + ": tags of up to 7 characters expected as keys");
            ok = ok && (lua_istable(L, sources) || fail(where + "." + lua_tostring(L, -2) + ": a table expected"));
            if (!ok) break;
            const Name tag(lua_tostring(L, -2));
            lua_pushnil(L);
            while (ok && lua_next(L, sources) != 0) {
                const std::string path = where + "." + tag.get()->c_str();
                ok = lua_type(L, -2) == LUA_TSTRING || fail(path + ": source names expected as keys");
                ok = ok && (lua_isfunction(L, -1) || fail(path + "." + lua_tostring(L, -2) + ": a function expected"));
                if (!ok) break;
                const Name source(lua_tostring(L, -2));
                // luaL_ref pops the function and leaves the source name on top, which is the key
                // the next lua_next call needs.
                const int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
                out->morph_source_functions.push_back(ref);
                appearance_parameter_registry().add(out, tag.get(), source.get(), kMorphSourceScript, ref);
            }
            // Drops the inner table and anything a broken-off inner loop left above it, keeping
            // the tag as the key for the outer lua_next.
            lua_settop(L, sources - 1);
        }
        lua_settop(L, tags - 1);
        return ok;
    }
    // The layer list is checked here, so that a refresh meets only well-formed layers.
    bool layers(int t, AppearanceDefinitions* out) {
        int32_t n = 0;
        if (!list_field(t, kLayerListKey, &n, "definitions")) return false;
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        const int list = lua_gettop(L);
        for (int32_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, list, i);
            const std::string path = std::string("definitions.") + kLayerListKey + "[" + std::to_string(i) + "]";
            bool ok = lua_istable(L, -1);
            if (!ok) {
                fail(path + ": a table expected");
            } else {
                int32_t kind = -1;
                lua_getfield(L, -1, "kind");
                // int_field would let an absent kind pass, so the number type is demanded first.
                ok = lua_type(L, -1) == LUA_TNUMBER || fail(path + ".kind: an integer expected");
                lua_pop(L, 1);
                // The value read is discarded; the call serves to check that kind is a whole
                // number within 32 bits.
                ok = ok && int_field(lua_gettop(L), "kind", INT32_MIN, INT32_MAX, &kind, path);
                // Fetched even after a failed kind, so that the pop below is right on both paths.
                lua_getfield(L, -1, "functions");
                ok = ok && (lua_istable(L, -1) || fail(path + ".functions: a table expected"));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            if (!ok) {
                lua_settop(L, list - 1);
                return false;
            }
        }
        // Takes the list off the stack and refers to the script's own table, not a copy. An absent
        // or refused list leaves layer_list at -1.
        out->layer_list = luaL_ref(L, LUA_REGISTRYINDEX);
        return true;
    }
    bool texture_layers(int t, AppearanceDefinitions* out) {
        lua_getfield(L, t, kTextureLayersKey);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return fail(std::string("definitions.") + kTextureLayersKey + ": a table expected");
        }
        const int table = lua_gettop(L);
        lua_pushnil(L);
        // Values of any type are accepted, since they are kept as references without being looked
        // into. luaL_ref pops the value and leaves the key for the next step.
        while (lua_next(L, table) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING) {
                lua_settop(L, table - 1);
                return fail(std::string("definitions.") + kTextureLayersKey + ": texture names expected as keys");
            }
            size_t len = 0;
            const char* key = lua_tolstring(L, -2, &len);
            NameHandle* name = StringPool::instance().intern(key, static_cast<uint32_t>(len));
            out->texture_layers.push_back(AppearanceDefinitions::TextureLayer{name, luaL_ref(L, LUA_REGISTRYINDEX)});
        }
        lua_settop(L, table - 1);
        return true;
    }
};

}  // namespace

bool appearance_definitions_from_table(lua_State* L, int table, AppearanceDefinitions* out, std::string* error) {
    const int top = lua_gettop(L);
    // Reading pushes values, which would shift a negative index, so it is made absolute first:
    // with 5 values on the stack, -1 becomes 5.
    table = table < 0 ? top + table + 1 : table;
    TableReader reader{L, {}};
    const bool ok = lua_istable(L, table) ? reader.definitions(table, out) : reader.fail("definitions: a table expected");
    lua_settop(L, top);
    if (!ok) {
        // Frees whatever was read before the failure, including morph sources already entered in
        // the parameter registry, so the caller has nothing to undo.
        out->release(L);
        if (error) *error = reader.error;
    }
    return ok;
}
