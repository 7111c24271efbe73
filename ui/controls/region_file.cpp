#include "ui/controls/region_file.h"

#include <cstring>
#include <new>

#include "platform/services/engine_registry.h"
#include "ui/controls/vec2_array.h"

// ---- byte stream ----------------------------------------------------------------------------------

bool ByteStream::transfer(void* value, uint64_t n) {
    if (!ok_) return false;
    const uint64_t left = position_ < size_ ? size_ - position_ : 0;
    const uint64_t moved = n < left ? n : left;
    if (data_ && moved > 0) {
        if (writes_) std::memcpy(data_ + position_, value, moved);
        else std::memcpy(value, data_ + position_, moved);
    }
    position_ += moved;
    if (moved < n) ok_ = false;
    return ok_;
}

std::string ByteStream::read_short_string() {
    uint8_t length = 0;
    char buffer[256] = {};
    if (ok_) transfer_u8(&length);
    if (length != 0 && ok_) transfer(buffer, length);
    return std::string(buffer, length);
}

// ---- request --------------------------------------------------------------------------------------

void RegionFileRequest::drop_pending() {
    if (!pending_) return;
    pending_->service->close(&pending_->request);
    pending_->request.buffer.reset();
    pending_.reset();
}

void RegionFileRequest::send(FileReadService* service) {
    drop_pending();
    if (!service) return;
    auto read = std::make_unique<PendingRead>();
    read->service = service;
    std::memset(&read->request, 0, sizeof(read->request));
    read->request.buffer.init();
    if (!service->start_read(&read->request, kRegionFilePath)) {
        // The read could not start: nothing to wait for.
        service->close(&read->request);
        read->request.buffer.reset();
        return;
    }
    pending_ = std::move(read);
}

void RegionFileRequest::parse_response() {
    if (!pending_ || pending_->service->status(pending_->request.handle) == kFileReadPending) return;
    const OwnedBuffer& buffer = pending_->request.buffer;
    parse(static_cast<const uint8_t*>(buffer.data), buffer.data ? static_cast<uint64_t>(buffer.size) : 0);
    drop_pending();
}

void RegionFileRequest::parse(const uint8_t* data, uint64_t size) {
    ByteStream stream(const_cast<uint8_t*>(data), size, false);
    uint8_t leading = 0;
    uint8_t group_count = 0;
    stream.transfer_u8(&leading);
    stream.transfer_u8(&group_count);
    for (uint32_t g = 0; g < group_count && stream.ok(); ++g) {
        const std::string group_name = stream.read_short_string();
        uint8_t region_count = 0;
        stream.transfer_u8(&region_count);
        if (!stream.ok() || group_name.empty()) return;
        // A named group's earlier regions are replaced, as a new object: values scripts hold keep
        // the old regions.
        auto group = std::make_shared<RegionGroup>();
        groups->entries[group_name] = group;
        for (uint32_t r = 0; r < region_count; ++r) {
            const std::string name = stream.read_short_string();
            auto region = std::make_shared<RegionEntry>();
            uint16_t point_count = 0;
            stream.transfer_f32(&region->height);
            stream.transfer_f32(&region->width);
            stream.transfer_f32(&region->x);
            stream.transfer_f32(&region->y);
            stream.transfer_u16(&point_count);
            if (!stream.ok() || name.empty()) return;
            region->points.reserve(point_count);
            for (uint32_t p = 0; p < point_count; ++p) {
                RegionPoint point{0.0f, 0.0f};
                stream.transfer_f32(&point.x);
                stream.transfer_f32(&point.y);
                if (!stream.ok()) return;  // the region is incomplete: not stored
                region->points.push_back(point);
            }
            group->entries->entries[name] = std::move(region);
        }
    }
}

// ---- script classes -------------------------------------------------------------------------------

LuaBoundClass g_region_file_request_class;
LuaBoundClass g_region_group_map_class;
LuaBoundClass g_region_entry_map_class;
LuaBoundClass g_region_group_class;
LuaBoundClass g_region_entry_class;

namespace {

// What the script values hold: one counted reference each.
struct GroupMapRef {
    std::shared_ptr<RegionGroupMap> map = std::make_shared<RegionGroupMap>();
};
struct EntryMapRef {
    std::shared_ptr<RegionEntryMap> map = std::make_shared<RegionEntryMap>();
};
struct GroupRef {
    std::shared_ptr<RegionGroup> group;
};
struct RegionEntryRef {
    std::shared_ptr<RegionEntry> entry;
};

template <typename T>
void push_new(lua_State* L, LuaBoundClass& bound, T&& value) {
    void* p = LuaBinding::new_instance(L, &bound.descriptor, static_cast<int32_t>(sizeof(T)), 0);
    new (p) T(std::move(value));
}
void push_value(lua_State* L, const std::shared_ptr<RegionGroup>& group) {
    push_new(L, g_region_group_class, GroupRef{group});
}
void push_value(lua_State* L, const std::shared_ptr<RegionEntry>& entry) {
    push_new(L, g_region_entry_class, RegionEntryRef{entry});
}

template <typename T>
void construct_default(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) T();
}

// The two map classes share their functions.
template <typename Ref>
auto& map_of(lua_State* L, LuaBoundClass& bound) {
    return *lua_self<Ref>(L, bound)->map;
}
template <typename Ref, LuaBoundClass& Bound>
int map_count(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(map_of<Ref>(L, Bound).entries.size()));
    return 1;
}
template <typename Ref, LuaBoundClass& Bound>
int map_get(lua_State* L) {
    auto& map = map_of<Ref>(L, Bound);
    auto value = map.find(luaL_checkstring(L, 2));
    if (!value) {
        lua_pushnil(L);
        return 1;
    }
    push_value(L, value);
    return 1;
}
template <typename Ref, LuaBoundClass& Bound>
int map_find(lua_State* L) {
    auto value = map_of<Ref>(L, Bound).find(luaL_checkstring(L, 2));
    if (!value) return 0;
    push_value(L, value);
    return 1;
}
// The step of `pairs`: the entry after the previous name (the first for nil), so a map that
// changes between steps is still walked safely.
template <typename Ref, LuaBoundClass& Bound>
int map_step(lua_State* L) {
    auto& map = map_of<Ref>(L, Bound);
    auto it = lua_isnoneornil(L, 2) ? map.entries.begin() : map.entries.upper_bound(luaL_checkstring(L, 2));
    if (it == map.entries.end()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, it->first.data(), it->first.size());
    push_value(L, it->second);
    return 2;
}
template <typename Ref, LuaBoundClass& Bound>
int map_pairs(lua_State* L) {
    map_of<Ref>(L, Bound);
    lua_pushcfunction(L, (map_step<Ref, Bound>));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}
template <typename Ref, LuaBoundClass& Bound>
int map_to_table(lua_State* L) {
    auto& map = map_of<Ref>(L, Bound);
    lua_createtable(L, 0, 10);
    for (const auto& [name, value] : map.entries) {
        lua_pushlstring(L, name.data(), name.size());
        push_value(L, value);
        lua_settable(L, -3);
    }
    return 1;
}
template <typename Ref, LuaBoundClass& Bound>
int map_clear(lua_State* L) {
    map_of<Ref>(L, Bound).entries.clear();
    return 0;
}
int entry_map_set(lua_State* L) {
    auto& map = map_of<EntryMapRef>(L, g_region_entry_map_class);
    size_t n = 0;
    const char* name = luaL_checklstring(L, 2, &n);
    auto* source = static_cast<RegionEntryRef*>(LuaBinding::to_native(L, &g_region_entry_class.descriptor, 3, nullptr));
    if (n == 0 || !source || !source->entry) {
        lua_pushboolean(L, 0);  // nothing lives under the empty name
        return 1;
    }
    map.entries[std::string(name, n)] = std::make_shared<RegionEntry>(*source->entry);
    lua_pushboolean(L, 1);
    return 1;
}

constexpr LuaMethod kGroupMapMethods[] = {{"get", map_get<GroupMapRef, g_region_group_map_class>},
                                          {"find", map_find<GroupMapRef, g_region_group_map_class>},
                                          {"pairs", map_pairs<GroupMapRef, g_region_group_map_class>},
                                          {"clear", map_clear<GroupMapRef, g_region_group_map_class>}};
constexpr LuaProperty kGroupMapProperties[] = {
    {"count", map_count<GroupMapRef, g_region_group_map_class>, nullptr},
    {"to_table", map_to_table<GroupMapRef, g_region_group_map_class>, nullptr}};
constexpr LuaMethod kEntryMapMethods[] = {{"get", map_get<EntryMapRef, g_region_entry_map_class>},
                                          {"find", map_find<EntryMapRef, g_region_entry_map_class>},
                                          {"pairs", map_pairs<EntryMapRef, g_region_entry_map_class>},
                                          {"clear", map_clear<EntryMapRef, g_region_entry_map_class>},
                                          {"set", entry_map_set}};
constexpr LuaProperty kEntryMapProperties[] = {
    {"count", map_count<EntryMapRef, g_region_entry_map_class>, nullptr},
    {"to_table", map_to_table<EntryMapRef, g_region_entry_map_class>, nullptr}};

// Regions and groups.
RegionEntry& entry_self(lua_State* L) { return *lua_self<RegionEntryRef>(L, g_region_entry_class)->entry; }
template <float RegionEntry::*Field>
int entry_number(lua_State* L) {
    lua_pushnumber(L, entry_self(L).*Field);
    return 1;
}
int entry_points(lua_State* L) {
    // A script array holding a copy of the outline.
    const auto& points = entry_self(L).points;
    Vec2Array copy;
    for (const RegionPoint& p : points)
        if (!copy.append({p.x, p.y})) return luaL_error(L, "Vec2Array cannot grow");
    g_vec2_array_class.descriptor.push(L, &g_vec2_array_class.descriptor, &copy);
    return 1;
}
constexpr LuaProperty kEntryProperties[] = {{"height", entry_number<&RegionEntry::height>, nullptr},
                                            {"width", entry_number<&RegionEntry::width>, nullptr},
                                            {"x", entry_number<&RegionEntry::x>, nullptr},
                                            {"y", entry_number<&RegionEntry::y>, nullptr},
                                            {"points", entry_points, nullptr}};

int group_get(lua_State* L) {
    auto value = lua_self<GroupRef>(L, g_region_group_class)->group->entries->find(luaL_checkstring(L, 2));
    if (value) push_value(L, value);
    else lua_pushnil(L);
    return 1;
}
int group_entries(lua_State* L) {
    push_new(L, g_region_entry_map_class, EntryMapRef{lua_self<GroupRef>(L, g_region_group_class)->group->entries});
    return 1;
}
constexpr LuaMethod kGroupMethods[] = {{"get", group_get}};
constexpr LuaProperty kGroupProperties[] = {{"entries", group_entries, nullptr}};

// What scripts read is the parsed response: a read that has finished since is parsed first.
RegionFileRequest& request_self(lua_State* L) {
    RegionFileRequest& request = *lua_self<RegionFileRequest>(L, g_region_file_request_class);
    request.parse_response();
    return request;
}
// A script-made request starts reading the data file through the engine's file read service (a
// request made where there is no engine, as in tools, stays empty until native code sends it).
void construct_request(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* request = new (object) RegionFileRequest();
    if (const ServiceRegistry* registry = engine_service_registry())
        request->send(require_service<FileReadService>(registry, kFileReadServiceName, "region file request"));
}
int request_get(lua_State* L) {
    auto value = request_self(L).groups->find(luaL_checkstring(L, 2));
    if (value) push_value(L, value);
    else lua_pushnil(L);
    return 1;
}
int request_groups(lua_State* L) {
    push_new(L, g_region_group_map_class, GroupMapRef{request_self(L).groups});
    return 1;
}
constexpr LuaMethod kRequestMethods[] = {{"get", request_get}};
constexpr LuaProperty kRequestProperties[] = {{"groups", request_groups, nullptr}};


const LuaClassSpec kGroupMapSpec{.name = "RegionGroupMap",
                                 .bound = &g_region_group_map_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<GroupMapRef>,
                                 .construct = construct_default<GroupMapRef>,
                                 .destruct = lua_destruct<GroupMapRef>,
                                 .shared = true,
                                 .methods = kGroupMapMethods,
                                 .properties = kGroupMapProperties};
const LuaClassSpec kEntryMapSpec{.name = "RegionEntryMap",
                                 .bound = &g_region_entry_map_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<EntryMapRef>,
                                 .construct = construct_default<EntryMapRef>,
                                 .destruct = lua_destruct<EntryMapRef>,
                                 .shared = true,
                                 .methods = kEntryMapMethods,
                                 .properties = kEntryMapProperties};
// Regions and groups reach scripts only from a request or a map: no constructor.
const LuaClassSpec kEntrySpec{.name = "RegionEntry",
                              .bound = &g_region_entry_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<RegionEntryRef>,
                              .destruct = lua_destruct<RegionEntryRef>,
                              .properties = kEntryProperties};
const LuaClassSpec kGroupSpec{.name = "RegionGroup",
                              .bound = &g_region_group_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<GroupRef>,
                              .destruct = lua_destruct<GroupRef>,
                              .methods = kGroupMethods,
                              .properties = kGroupProperties};
LuaBoundClass* const kRequestPrerequisites[] = {&g_region_group_map_class, &g_region_entry_map_class,
                                                &g_vec2_array_class, &g_region_entry_class, &g_region_group_class};
const LuaClassSpec kRequestSpec{.name = "RegionFileRequest",
                                .bound = &g_region_file_request_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<RegionFileRequest>,
                                .construct = construct_request,
                                .destruct = lua_destruct<RegionFileRequest>,
                                .methods = kRequestMethods,
                                .properties = kRequestProperties,
                                .prerequisites = kRequestPrerequisites};
}  // namespace

LUA_REGISTER_CLASS(kGroupMapSpec);
LUA_REGISTER_CLASS(kEntryMapSpec);
LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kGroupSpec);
LUA_REGISTER_CLASS(kRequestSpec);
