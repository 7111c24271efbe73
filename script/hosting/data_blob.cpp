// Data blobs: the load-time check, the lookups, the blob library and the eight script classes.
#include "script/hosting/data_blob.h"

#include <cstdio>
#include <new>

#include "script/binding/blob_registry.h"
#include "script/binding/heap.h"
#include "script/hosting/catalogue.h"

using blob_detail::word;

// ---------------------------------------------------------------------------------------------
// Lookups.

int32_t BlobNameDirectory::find(const char* name, size_t length) const {
    const uint32_t h = blob_name_hash32(name, length);
    const int32_t n = static_cast<int32_t>(count());
    for (int32_t i = 0; i < n; ++i)
        if (hash(i) == h) return i;
    return -1;
}

bool BlobParamList::find_param(const char* name, int32_t* kind_out, int32_t* value_out) const {
    const BlobNameDirectory* dir = directory();
    for (int32_t i = 0; i < count(); ++i) {
        if (std::strcmp(dir->text(key(i)), name) != 0) continue;
        *kind_out = kind(i);
        *value_out = raw(i);
        return true;
    }
    return false;
}

int32_t BlobParamList::find_by_hash(uint32_t key_hash) const {
    const BlobNameDirectory* dir = directory();
    for (int32_t i = 0; i < count(); ++i)
        if (dir->hash(key(i)) == key_hash) return i;
    return -1;
}

const BlobEntry* BlobGroup::child(int32_t k) const { return blob()->entry(child_index(k)); }

const BlobGroup* DataBlob::find_group(const char* name) const {
    return group(directory()->find(name, std::strlen(name)));
}

const BlobEntry* DataBlob::find_entry_by_name(const char* name) const {
    if (!has_entry_names()) return entry(-1);
    return entry(entry_names()->find(name, std::strlen(name)));
}

// ---------------------------------------------------------------------------------------------
// The load-time check. Offsets are widened to 64 bits before any sum, so no sum can wrap.

namespace {

class BlobChecker {
public:
    BlobChecker(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(static_cast<int64_t>(size)) {}

    bool run() {
        if (reinterpret_cast<uintptr_t>(bytes_) % 4 != 0 || size_ < static_cast<int64_t>(DataBlob::kHeaderBytes)) return false;
        dir_ = at(0, 3);
        if (!directory(dir_, &names_)) return false;
        const int64_t entry_names = at(0, 4);
        entry_table_ = at(0, 5);
        if (entry_names != 0) {
            if (!directory(entry_names, &entries_named_)) return false;
            for (int64_t i = -1; i < entries_named_; ++i)
                if (!entry_slot(i, 0)) return false;
        }
        const int64_t groups = at(0, 6);
        if (!words(groups - 4, names_ + 1)) return false;
        for (int64_t i = -1; i < names_; ++i)
            if (!group(groups + 4 * i)) return false;
        return true;
    }

private:
    const unsigned char* bytes_;
    int64_t size_;
    int64_t dir_ = 0, names_ = 0, entries_named_ = 0, entry_table_ = 0;
    int64_t budget_ = 1 << 20;  // records checked at most, whatever the nesting

    int64_t at(int64_t position, int64_t index) const { return word(bytes_ + position, static_cast<int32_t>(index)); }
    bool words(int64_t position, int64_t n) const {
        return position >= 0 && position % 4 == 0 && n >= 0 && n <= size_ && position + 4 * n <= size_;
    }
    bool text_at(int64_t position) const {
        if (position < 0 || position >= size_) return false;
        return std::memchr(bytes_ + position, 0, static_cast<size_t>(size_ - position)) != nullptr;
    }
    bool name(int64_t index) const { return index >= 0 && index < names_; }

    bool directory(int64_t position, int64_t* count) {
        if (!words(position, 1)) return false;
        const int64_t n = static_cast<uint32_t>(at(position, 0));
        if (!words(position, 1 + 2 * n)) return false;
        for (int64_t i = 0; i < n; ++i)
            if (!text_at(position + at(position, 1 + n + i))) return false;
        *count = n;
        return true;
    }
    // A record at `position` that must refer to the blob's one directory through `word_index`.
    bool refers_to_directory(int64_t position, int64_t word_index) const { return position + at(position, word_index) == dir_; }

    bool entry_slot(int64_t index, int depth) {
        if (index < -1 || !words(entry_table_ + 4 * index, 1)) return false;
        return entry(static_cast<uint32_t>(at(entry_table_ + 4 * index, 0)), depth);
    }

    bool name_list(int64_t position) {
        if (!words(position, 3) || !refers_to_directory(position, 1)) return false;
        const int64_t n = at(position, 2);
        if (n < 0 || !words(position, 3 + n)) return false;
        for (int64_t i = 0; i < n; ++i)
            if (!name(at(position, 3 + i))) return false;
        return true;
    }
    bool param_list(int64_t position) {
        if (!words(position, 3) || !refers_to_directory(position, 1)) return false;
        const int64_t n = at(position, 2);
        if (n < 0 || !words(position, 3 + 4 * n)) return false;
        for (int64_t i = 0; i < n; ++i) {
            if (!name(at(position, 3 + 4 * i + 1))) return false;
            if (at(position, 3 + 4 * i + 2) == 3 && !name(at(position, 3 + 4 * i + 3))) return false;
        }
        return true;
    }

    bool entry(int64_t position, int depth) {
        if (--budget_ < 0 || depth > 32) return false;
        if (!words(position, BlobEntry::kWords) || !refers_to_directory(position, 1)) return false;
        const int64_t own = at(position, 2), alt = at(position, 3), nested = at(position, 4);
        if (own != -1 && !name(own)) return false;
        if (alt >= 0 && !name(alt)) return false;
        if (const int64_t p = at(position, 5); p != 0 && !param_list(position + p)) return false;
        for (int k = 0; k < 5; ++k)
            if (const int64_t p = at(position, 6 + k); p != 0 && !name_list(position + p)) return false;
        if (const int64_t p = at(position, 12); p != 0 && !words(position + p, 1)) return false;
        if (nested < 0) return false;
        if (nested == 0) return true;
        const int64_t table = position + at(position, 13);
        if (at(position, 13) == 0 || !words(table, nested)) return false;
        for (int64_t k = 0; k < nested; ++k)
            if (!entry(position + at(table, k), depth + 1)) return false;
        return true;
    }

    bool group(int64_t slot_position) {
        const int64_t position = static_cast<uint32_t>(at(slot_position, 0));
        if (--budget_ < 0 || !words(position, BlobGroup::kWords)) return false;
        if (position + at(position, 4) != 0 || !refers_to_directory(position, 5)) return false;
        const int64_t own = at(position, 1), children = static_cast<uint32_t>(at(position, 2)),
                      tags = static_cast<uint32_t>(at(position, 3));
        if (own != -1 && !name(own)) return false;
        const int64_t child_list = position + at(position, 7), tag_list = position + at(position, 8);
        if (children > 0 && !words(child_list, children)) return false;
        if (tags > 0 && !words(tag_list, tags)) return false;
        for (int64_t k = 0; k < children; ++k)
            if (!entry_slot(at(child_list, k), 0)) return false;
        for (int64_t k = 0; k < tags; ++k)
            if (!name(at(tag_list, k))) return false;
        return true;
    }
};

}  // namespace

bool data_blob_validate(const void* bytes, size_t size) {
    if (!bytes) return false;
    return BlobChecker(static_cast<const unsigned char*>(bytes), size).run();
}

// ---------------------------------------------------------------------------------------------
// The library.

BlobAsset::~BlobAsset() {
    if (bytes) engine_heap().free(bytes);
}

AssetKind asset_kind_of(const char* name) {
    const size_t n = std::strlen(name);
    const auto ends_with = [&](const char* extension) {
        const size_t k = std::strlen(extension);
        return n > k && std::strcmp(name + n - k, extension) == 0;
    };
    if (ends_with(".catalogue")) return AssetKind::catalogue;
    if (ends_with(".textmap")) return AssetKind::text_map;
    return AssetKind::blob;
}

BlobLibrary::~BlobLibrary() {
    for (int32_t i = 0; i < held_count_; ++i) delete held_[i].asset;
    for (const Held& h : released_) delete h.asset;
}

void BlobLibrary::report_once(const char* name, const char* problem) {
    for (int32_t i = 0; i < reported_count_; ++i)
        if (std::strncmp(reported_[i], name, kNameCapacity - 1) == 0) return;
    if (reported_count_ < kMaxReported) std::snprintf(reported_[reported_count_++], kNameCapacity, "%s", name);
    if (report_) report_(report_context_, name, problem);
}

AssetBase* BlobLibrary::make_asset(const char* name, AssetKind kind, unsigned char* bytes, size_t size) {
    switch (kind) {
        case AssetKind::blob: {
            if (!data_blob_validate(bytes, size)) break;
            auto* asset = new BlobAsset();
            asset->bytes = bytes;
            asset->size = size;
            return asset;
        }
        case AssetKind::catalogue: {
            auto* asset = new StringTableAsset();
            if (!asset->bind(bytes, size)) {
                delete asset;
                break;
            }
            asset->adopt_heap_buffer(bytes);
            asset->set_name(name);
            return asset;
        }
        case AssetKind::text_map: {
            auto* asset = new TextMapAsset();
            if (!asset->bind(bytes, size)) {
                delete asset;
                break;
            }
            asset->adopt_heap_buffer(bytes);
            return asset;
        }
    }
    engine_heap().free(bytes);
    return nullptr;
}

AssetBase* BlobLibrary::load_asset(const char* name, AssetKind* kind_out) {
    const AssetKind kind = asset_kind_of(name);
    if (kind_out) *kind_out = kind;
    for (int32_t i = 0; i < held_count_; ++i) {
        if (std::strcmp(held_[i].name, name) != 0) continue;
        ++held_[i].loads;
        return held_[i].asset;
    }
    for (size_t i = 0; i < released_.size() && held_count_ < kMaxHeld; ++i) {
        if (std::strcmp(released_[i].name, name) != 0) continue;
        Held& held = held_[held_count_++];
        held = released_[i];
        held.loads = 1;
        released_.erase(released_.begin() + static_cast<std::ptrdiff_t>(i));
        return held.asset;
    }
    if (!files_) return nullptr;
    if (std::strlen(name) >= sizeof(Held::name)) {
        report_once(name, "has a name too long for the asset library");
        return nullptr;
    }
    if (held_count_ >= kMaxHeld) {
        report_once(name, "is not loaded: the asset library already holds 64 assets");
        return nullptr;
    }
    BlobStream* stream = files_->open(name, 0, 1);
    if (!stream) {
        report_once(name, "cannot be read");
        return nullptr;
    }
    const int64_t size = files_->size(stream);
    unsigned char* bytes = nullptr;
    bool ok = size > 0 && size <= (int64_t{1} << 30);
    if (ok) bytes = static_cast<unsigned char*>(engine_heap().allocate(static_cast<size_t>(size), 16));
    ok = ok && bytes && files_->read(stream, bytes, static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
    files_->close(stream);
    if (!ok) {
        if (bytes) engine_heap().free(bytes);
        report_once(name, "cannot be read whole (empty, too large or cut short while reading)");
        return nullptr;
    }
    AssetBase* asset = make_asset(name, kind, bytes, static_cast<size_t>(size));
    if (!asset) {
        static constexpr const char* kRefused[] = {
            "is not a data blob (truncated, or an offset, count or name outside the file)",
            "is not a record catalogue (truncated, or an offset, count or text outside the file)",
            "is not a text map (truncated, or an offset, count or text outside the file)"};
        report_once(name, kRefused[static_cast<int>(kind)]);
        return nullptr;
    }
    Held& held = held_[held_count_++];
    std::snprintf(held.name, sizeof(held.name), "%s", name);
    held.asset = asset;
    held.loads = 1;
    return asset;
}

BlobAsset* BlobLibrary::load(const char* name) {
    if (asset_kind_of(name) != AssetKind::blob) return nullptr;
    return static_cast<BlobAsset*>(load_asset(name));
}

void BlobLibrary::release(AssetBase* asset) {
    for (int32_t i = 0; i < held_count_; ++i) {
        if (held_[i].asset != asset) continue;
        if (--held_[i].loads > 0) return;
        released_.push_back(held_[i]);
        held_[i] = held_[--held_count_];
        return;
    }
}

int32_t BlobLibrary::lookup(const char* name) const {
    for (int32_t i = 0; i < held_count_; ++i)
        if (std::strcmp(held_[i].name, name) == 0) return held_[i].loads;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

LuaBoundClass g_blob_library_class;
LuaBoundClass g_blob_asset_class;
LuaBoundClass g_data_blob_class;
LuaBoundClass g_blob_group_class;
LuaBoundClass g_blob_entry_class;
LuaBoundClass g_blob_extra_class;
LuaBoundClass g_blob_name_list_class;
LuaBoundClass g_blob_param_list_class;

void lua_push_iteration(lua_State* L, lua_CFunction step, int self_index) {
    self_index = lua_absindex_compat(L, self_index);
    lua_pushcfunction(L, step);
    lua_pushvalue(L, self_index);
    lua_pushinteger(L, 0);
}

// Defined with the weighted lists: group.weighted_list.
int blob_group_weighted_list(lua_State* L);

namespace {

template <typename T>
const T* self_of(lua_State* L, LuaBoundClass& bound) {
    return static_cast<const T*>(LuaBinding::to_native(L, &bound.descriptor, 1, nullptr));
}
void push_ref(lua_State* L, LuaBoundClass& bound, const void* object) {
    LuaBinding::push_object(L, &bound.descriptor, object);
}
// Appends the value on top to the array table below it, at its length + 1.
void append_top(lua_State* L) {
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
}
void push_new_array(lua_State* L) { lua_createtable(L, 10, 0); }

// Library.
// Pushes a loaded asset as its own class (nil for none).
void push_asset(lua_State* L, AssetBase* asset, AssetKind kind) {
    switch (kind) {
        case AssetKind::catalogue:
            push_ref(L, g_string_table_asset_class, static_cast<StringTableAsset*>(asset));
            return;
        case AssetKind::text_map:
            push_ref(L, g_text_map_asset_class, static_cast<TextMapAsset*>(asset));
            return;
        case AssetKind::blob:
            break;
    }
    push_ref(L, g_blob_asset_class, static_cast<BlobAsset*>(asset));
}
// load(name): the asset of the kind the name's extension tells (BlobAsset, StringTableAsset or
// TextMapAsset), or nil.
int library_load(lua_State* L) {
    auto* library = static_cast<BlobLibrary*>(LuaBinding::to_native(L, &g_blob_library_class.descriptor, 1, nullptr));
    const char* name = luaL_checkstring(L, 2);
    if (!lua_isnoneornil(L, 4)) luaL_checkinteger(L, 4);
    AssetKind kind = AssetKind::blob;
    AssetBase* asset = library->load_asset(name, &kind);
    push_asset(L, asset, kind);
    return 1;
}
int library_release(lua_State* L) {
    auto* library = static_cast<BlobLibrary*>(LuaBinding::to_native(L, &g_blob_library_class.descriptor, 1, nullptr));
    AssetBase* asset = nullptr;
    if (void* blob = LuaBinding::test_native(L, &g_blob_asset_class.descriptor, 2))
        asset = static_cast<BlobAsset*>(blob);
    else if (void* catalogue = LuaBinding::test_native(L, &g_string_table_asset_class.descriptor, 2))
        asset = static_cast<StringTableAsset*>(catalogue);
    else if (void* map = LuaBinding::test_native(L, &g_text_map_asset_class.descriptor, 2))
        asset = static_cast<TextMapAsset*>(map);
    else
        return luaL_argerror(L, 2, "BlobAsset, StringTableAsset or TextMapAsset expected");
    library->release(asset);
    return 0;
}
// load_async(object, done, failed?, name?): the library reads synchronously, so completion runs
// before the call returns: done(object, asset), or failed(object) when the asset cannot be had.
int library_load_async(lua_State* L) {
    auto* library = static_cast<BlobLibrary*>(LuaBinding::to_native(L, &g_blob_library_class.descriptor, 1, nullptr));
    luaL_checkany(L, 2);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    if (!lua_isnoneornil(L, 4)) luaL_checktype(L, 4, LUA_TFUNCTION);
    const char* name = lua_isnoneornil(L, 5) ? "" : luaL_checkstring(L, 5);
    AssetKind kind = AssetKind::blob;
    AssetBase* asset = *name ? library->load_asset(name, &kind) : nullptr;
    if (asset) {
        lua_pushvalue(L, 3);
        lua_pushvalue(L, 2);
        push_asset(L, asset, kind);
        lua_call(L, 2, 0);
    } else if (!lua_isnoneornil(L, 4)) {
        lua_pushvalue(L, 4);
        lua_pushvalue(L, 2);
        lua_call(L, 1, 0);
    }
    return 0;
}
int library_lookup(lua_State* L) {
    auto* library = static_cast<BlobLibrary*>(LuaBinding::to_native(L, &g_blob_library_class.descriptor, 1, nullptr));
    lua_pushinteger(L, library->lookup(luaL_checkstring(L, 2)));
    return 1;
}

int asset_blob(lua_State* L) {
    push_ref(L, g_data_blob_class, self_of<BlobAsset>(L, g_blob_asset_class)->blob());
    return 1;
}

// DataBlob.
int blob_each_step(lua_State* L) {
    const DataBlob* blob = self_of<DataBlob>(L, g_data_blob_class);
    const lua_Integer a = luaL_checkinteger(L, 2);
    if (a < 0 || a >= static_cast<lua_Integer>(blob->group_count())) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, a + 1);
    push_ref(L, g_blob_group_class, blob->group(static_cast<int32_t>(a)));
    return 2;
}
int blob_each(lua_State* L) {
    self_of<DataBlob>(L, g_data_blob_class);
    lua_push_iteration(L, blob_each_step, 1);
    return 3;
}
int blob_find(lua_State* L) {
    const DataBlob* blob = self_of<DataBlob>(L, g_data_blob_class);
    push_ref(L, g_blob_group_class, blob->find_group(luaL_checkstring(L, 2)));
    return 1;
}

// BlobGroup.
const BlobGroup* group_self(lua_State* L) { return self_of<BlobGroup>(L, g_blob_group_class); }
int group_names(lua_State* L) {
    const BlobGroup* g = group_self(L);
    push_new_array(L);
    for (int32_t k = 0; k < g->child_count(); ++k)
        if (const char* n = g->child(k)->name()) {
            lua_pushstring(L, n);
            append_top(L);
        }
    return 1;
}
int group_entries(lua_State* L) {
    const BlobGroup* g = group_self(L);
    push_new_array(L);
    for (int32_t k = 0; k < g->child_count(); ++k) {
        push_ref(L, g_blob_entry_class, g->child(k));
        append_top(L);
    }
    return 1;
}
int group_name(lua_State* L) {
    lua_pushstring(L, group_self(L)->name());
    return 1;
}
int group_tags(lua_State* L) {
    const BlobGroup* g = group_self(L);
    push_new_array(L);
    for (int32_t k = 0; k < g->tag_count(); ++k) {
        lua_pushstring(L, g->tag(k));
        append_top(L);
    }
    return 1;
}
int group_each_step(lua_State* L) {
    const BlobGroup* g = group_self(L);
    const lua_Integer a = luaL_checkinteger(L, 2);
    if (a < 0 || a >= g->child_count()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, a + 1);
    push_ref(L, g_blob_entry_class, g->child(static_cast<int32_t>(a)));
    return 2;
}
int group_each(lua_State* L) {
    group_self(L);
    lua_push_iteration(L, group_each_step, 1);
    return 3;
}

// BlobEntry.
const BlobEntry* entry_self(lua_State* L) { return self_of<BlobEntry>(L, g_blob_entry_class); }
void push_text_or_nil(lua_State* L, const char* text) {
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}
int entry_name(lua_State* L) {
    push_text_or_nil(L, entry_self(L)->name());
    return 1;
}
int entry_names(lua_State* L) {
    const BlobEntry* e = entry_self(L);
    push_new_array(L);
    for (int32_t k = 0; k < e->nested_count(); ++k)
        if (const char* n = e->nested(k)->name()) {
            lua_pushstring(L, n);
            append_top(L);
        }
    return 1;
}
int entry_entries(lua_State* L) {
    const BlobEntry* e = entry_self(L);
    push_new_array(L);
    for (int32_t k = 0; k < e->nested_count(); ++k) {
        push_ref(L, g_blob_entry_class, e->nested(k));
        append_top(L);
    }
    return 1;
}
int entry_params(lua_State* L) {
    push_ref(L, g_blob_param_list_class, entry_self(L)->params());
    return 1;
}
int entry_extra(lua_State* L) {
    push_ref(L, g_blob_extra_class, entry_self(L)->extra());
    return 1;
}
int entry_child_count(lua_State* L) {
    lua_pushinteger(L, entry_self(L)->nested_count());
    return 1;
}
int entry_alt_name(lua_State* L) {
    push_text_or_nil(L, entry_self(L)->alt_name());
    return 1;
}
int entry_name_list(lua_State* L) {
    const BlobEntry* e = entry_self(L);
    const lua_Integer k = luaL_checkinteger(L, 2);
    push_ref(L, g_blob_name_list_class, k >= 1 && k <= 5 ? e->name_list(static_cast<int32_t>(k - 1)) : nullptr);
    return 1;
}

int name_list_texts(lua_State* L) {
    const BlobNameList* list = self_of<BlobNameList>(L, g_blob_name_list_class);
    push_new_array(L);
    for (int32_t i = 0; i < list->count(); ++i) {
        lua_pushstring(L, list->text(i));
        append_top(L);
    }
    return 1;
}

// BlobParamList.
const BlobParamList* params_self(lua_State* L) { return self_of<BlobParamList>(L, g_blob_param_list_class); }
// Pushes an item's value by kind; false (nothing pushed) for a kind without a value.
bool push_param_value(lua_State* L, const BlobParamList* list, int32_t kind, int32_t raw) {
    switch (kind) {
    case 0:
        lua_pushinteger(L, raw);
        return true;
    case 1: {
        float f;
        std::memcpy(&f, &raw, 4);
        lua_pushnumber(L, f);
        return true;
    }
    case 2:
        lua_pushboolean(L, raw != 0);
        return true;
    case 3:
        lua_pushstring(L, list->directory()->text(raw));
        return true;
    default:
        return false;
    }
}
int params_values(lua_State* L) {
    const BlobParamList* list = params_self(L);
    lua_newtable(L);
    for (int32_t i = 0; i < list->count(); ++i) {
        if (!push_param_value(L, list, list->kind(i), list->raw(i))) continue;
        lua_setfield(L, -2, list->directory()->text(list->key(i)));
    }
    return 1;
}
// set(key, kind, value): the arguments are checked; the blob is read-only and stays as it is.
int params_set(lua_State* L) {
    params_self(L);
    luaL_checkstring(L, 2);
    switch (luaL_checkinteger(L, 3)) {
    case 0:
        luaL_checkinteger(L, 4);
        break;
    case 1:
        luaL_checknumber(L, 4);
        break;
    case 2:
        luaL_checktype(L, 4, LUA_TBOOLEAN);
        break;
    case 3:
        luaL_checkstring(L, 4);
        break;
    default:
        break;
    }
    return 0;
}
int params_count(lua_State* L) {
    lua_pushinteger(L, params_self(L)->count());
    return 1;
}
// __index: a parameter of the key's name first, then the class's own lookup (its upvalue).
int params_index(lua_State* L) {
    const BlobParamList* list = params_self(L);
    const int type = lua_type(L, 2);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) luaL_typerror(L, 2, "string");
    const char* key = lua_tostring(L, 2);
    int32_t kind = 0, raw = 0;
    if (list->count() != 0 && list->find_param(key, &kind, &raw)) {
        if (!push_param_value(L, list, kind, raw)) lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

constexpr LuaMethod kLibraryMethods[] = {
    {"load", library_load}, {"release", library_release}, {"load_async", library_load_async}, {"lookup", library_lookup}};
constexpr LuaProperty kAssetProperties[] = {{"blob", asset_blob, nullptr}};
constexpr LuaMethod kBlobMethods[] = {{"each", blob_each}, {"find", blob_find}};
constexpr LuaMethod kGroupMethods[] = {{"each", group_each}};
constexpr LuaProperty kGroupProperties[] = {{"names", group_names, nullptr},
                                            {"entries", group_entries, nullptr},
                                            {"name", group_name, nullptr},
                                            {"tags", group_tags, nullptr},
                                            {"weighted_list", blob_group_weighted_list, nullptr}};
constexpr LuaMethod kEntryMethods[] = {{"name_list", entry_name_list}};
constexpr LuaProperty kEntryProperties[] = {
    {"name", entry_name, nullptr},     {"names", entry_names, nullptr},           {"entries", entry_entries, nullptr},
    {"params", entry_params, nullptr}, {"extra", entry_extra, nullptr},           {"child_count", entry_child_count, nullptr},
    {"alt_name", entry_alt_name, nullptr}};
constexpr LuaProperty kNameListProperties[] = {{"texts", name_list_texts, nullptr}};
constexpr LuaMethod kParamMethods[] = {{"set", params_set}};
constexpr LuaProperty kParamProperties[] = {{"values", params_values, nullptr}, {"count", params_count, nullptr}};

constexpr LuaClassSpec record_spec(const char* name, LuaBoundClass* bound, int32_t alignment) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageObject, .alignment = alignment};
}

const LuaClassSpec kLibrarySpec = [] {
    LuaClassSpec s = record_spec("BlobLibrary", &g_blob_library_class, 8);
    s.methods = kLibraryMethods;
    return s;
}();
const LuaClassSpec kAssetSpec = [] {
    LuaClassSpec s = record_spec("BlobAsset", &g_blob_asset_class, 8);
    s.properties = kAssetProperties;
    return s;
}();
const LuaClassSpec kBlobSpec = [] {
    LuaClassSpec s = record_spec("DataBlob", &g_data_blob_class, 4);
    s.methods = kBlobMethods;
    return s;
}();
const LuaClassSpec kGroupSpec = [] {
    LuaClassSpec s = record_spec("BlobGroup", &g_blob_group_class, 4);
    s.methods = kGroupMethods;
    s.properties = kGroupProperties;
    return s;
}();
const LuaClassSpec kEntrySpec = [] {
    LuaClassSpec s = record_spec("BlobEntry", &g_blob_entry_class, 4);
    s.methods = kEntryMethods;
    s.properties = kEntryProperties;
    return s;
}();
const LuaClassSpec kExtraSpec = record_spec("BlobExtra", &g_blob_extra_class, 4);
const LuaClassSpec kNameListSpec = [] {
    LuaClassSpec s = record_spec("BlobNameList", &g_blob_name_list_class, 4);
    s.properties = kNameListProperties;
    return s;
}();
const LuaClassSpec kParamSpec = [] {
    LuaClassSpec s = record_spec("BlobParamList", &g_blob_param_list_class, 4);
    s.methods = kParamMethods;
    s.properties = kParamProperties;
    return s;
}();

LUA_REGISTER_CLASS(kLibrarySpec);
LUA_REGISTER_CLASS(kAssetSpec);
LUA_REGISTER_CLASS(kBlobSpec);
LUA_REGISTER_CLASS(kGroupSpec);
LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kExtraSpec);
LUA_REGISTER_CLASS(kNameListSpec);
LUA_REGISTER_CLASS(kParamSpec);

// After the parameter-list class is registered, its __index is wrapped by the parameter lookup,
// which keeps the previous entry as its upvalue.
void wrap_param_index(LuaRegistrationContext* context) {
    lua_require_class(context, g_blob_param_list_class);
    lua_State* L = context->L;
    LuaBinding::push_class_table(L, &g_blob_param_list_class.descriptor);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__index");
        lua_pushcclosure(L, params_index, 1);
        LuaBinding::store_class_metamethod(L, &g_blob_param_list_class.descriptor, "__index");
    }
    lua_pop(L, 1);
}
LuaClassRegistration s_wrap_param_index(&wrap_param_index, static_cast<LuaBoundClass*>(nullptr));

}  // namespace
