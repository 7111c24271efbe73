#pragma once
// The asset context of one interactive object forest: the item and group catalogues, the style
// table, the name list and the four level tables that part keys are composed from, the loaded
// instance file with its index of part runs, and the twenty slot buffers and the geometry buffer
// that slot instances are built into.
//
// Instance file (native byte order): a 32-bit entry count N, then N index entries
// {32-bit name length L, the name and a zero byte, 32-bit first, 32-bit count}, each L + 13 bytes,
// then the 60-byte instance records; a run's records start at record `first` after the index.
#include <cstdint>

#include "render/material.h"
#include "scene/records/interactive_desc.h"
#include "scene/records/name_array_utilities.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_hash_map.h"

struct lua_State;
class ModelLoader;
class ModelFileService;
class ResourceRegistry;
struct LuaTableRef;
struct NamedResource;

// A catalogue entry of placeable items.
struct ItemCatalogueEntry {
    NameHandle* name;
    NameHandle* alt_name;
    int32_t key;
    uint8_t catalogue_byte;
    uint8_t colours[4][3];
    uint8_t connection_points;
};

// A group template: its name, the two group enumeration bytes and 20 owned descriptions in slot
// order.
struct GroupCatalogueEntry {
    NameHandle* name;
    uint8_t kind_a;
    uint8_t kind_b;
    PointerArray descs;  // InteractiveObjectDesc*
};

// A texture of the resource registry as a style record holds it: the handle keeps one registry
// reference for its life, so material slots can hold it without owning it. Made with one
// reference (the record's); the last release gives the registry's reference back.
class StyleTexture final : public MaterialTexture {
public:
    // The registry's texture of that name (its entry made when absent), or null without a registry.
    static StyleTexture* acquire(ResourceRegistry* registry, const char* name);
    bool ready() const override { return static_cast<bool>(handle()); }
    TextureHandle handle() const override;
    void add_ref() override { ++references_; }
    void release() override;
    NamedResource* resource() const { return resource_; }

private:
    StyleTexture(ResourceRegistry* registry, NamedResource* resource) : registry_(registry), resource_(resource) {}
    ~StyleTexture() = default;
    ResourceRegistry* registry_;
    NamedResource* resource_;
    int32_t references_ = 1;
};

// The texture style record: named slots with their textures and two further texture lists.
struct StyleRecord {
    NameHandle* name;
    DynArray8 slot_names;     // NameHandle*
    DynArray8 slot_textures;  // StyleTexture*, one per slot name (null when no registry)
    DynArray8 texture_list_a; // StyleTexture*
    DynArray8 texture_list_b; // StyleTexture*

    StyleTexture* slot_texture(int32_t i) const { return slot_textures.as<StyleTexture*>(i); }

    void init();
    // Releases the names of slot_names, frees the four arrays, releases name.
    static void destroy(StyleRecord& r);
};

// A run of instance records in the instance file.
struct PartRunEntry {
    NameHandle* key;
    int32_t first;  // record index; a byte offset into the file once resolved
    int32_t count;
    const uint8_t* records;  // null until resolved
};
static_assert(sizeof(PartRunEntry) == 24);

// {data, size, capacity, owned}.
struct ByteBufferRecord {
    uint8_t* data;
    int32_t size;
    int32_t capacity;
    uint8_t owned;
};

// The bytes of a file load: the file's bytes are in `bytes` once `state` is 1 (arrived).
struct FileLoadRecord {
    ByteBufferRecord head;
    ByteBufferRecord bytes;
    void* request;
    int32_t state;

    static FileLoadRecord* clear(FileLoadRecord* r);
};

// A list of int32 levels (DynArray4), a column of lists (DynArray24 of DynArray4), a table of
// columns (DynArray24 of DynArray24).
using LevelList = DynArray4;
using LevelColumn = DynArray24;
using LevelTable = DynArray24;
static_assert(sizeof(DynArray4) == 24 && sizeof(DynArray24) == 24);

struct InteractiveAssets {
    static constexpr int32_t kSlotCount = 20;
    static constexpr int32_t kSlotBufferBytes = 0x40000;
    static constexpr int32_t kGeometryBytes = 0x500000;
    static constexpr int32_t kRecordBytes = 60;
    static constexpr int32_t kSlotRecordLimit = (kSlotBufferBytes - 4) / kRecordBytes;  // 4,369

    DynArray8 name_list_a;
    DynArray8 name_list;  // NameHandle*
    DynArray8 name_list_c;
    DynArray8 style_table;     // StyleRecord*
    DynArray8 item_catalogue;  // ItemCatalogueEntry*
    LevelTable level_tables[4];
    int32_t level_keys[4];
    DynArray8 unnamed;
    DynArray8 group_catalogue;  // GroupCatalogueEntry*
    FileLoadRecord instance_load;
    NameHashMap part_runs;  // PartRunEntry
    ByteBufferRecord* geometry_buffer;
    ByteBufferRecord* slot_buffers[kSlotCount];
    int32_t instance_data_offset;
    int32_t model_size_total;
    uint8_t index_refused;  // a bad index was reported once
    ModelFileService* file_service;  // the service loading instance_load, or null

    // Empty tables and the 21 zero-filled buffers; no instance file requested.
    InteractiveAssets();
    // The same, the instance file requested from the loader's file service (when the loader has
    // one), then the tables read from script tables (each a table on L's stack): the item table,
    // the style table, the name lists, the four level tables (keys 1 to 4) and the group
    // templates. Wrong value types raise script errors; entries already read stay.
    InteractiveAssets(ModelLoader* model_loader, ResourceRegistry* registry, const LuaTableRef& item_table, const LuaTableRef& style_table,
                      const LuaTableRef& name_lists, const LuaTableRef& level_table, const LuaTableRef& template_table);
    ~InteractiveAssets() { release(); }
    InteractiveAssets(const InteractiveAssets&) = delete;
    InteractiveAssets& operator=(const InteractiveAssets&) = delete;

    // Requests the instance file from `service` (any earlier request is given back first).
    void request_instance_file(ModelFileService* service);
    // Hands the instance file's bytes over directly; the context owns them when `owned`.
    void set_instance_file(uint8_t* bytes, int32_t size, bool owned);
    // True once the instance file has arrived (the file service is asked while it is loading); the
    // first such call parses its index. A file that could not be loaded never arrives. A malformed
    // index (a count, length, terminator or run outside the file) leaves part_runs empty and is
    // reported once.
    bool is_loaded();
    // True when no instance file was ever asked for or handed over (no file service): there is
    // nothing to wait for and no part runs.
    bool instance_file_absent() const { return !file_service && instance_load.state == 0 && !instance_load.bytes.data; }
    // Frees the twenty slot buffers and the geometry buffer (the geometry builders then do nothing).
    void free_geometry_buffers();
    // The name of the item catalogue's entry of that key, or null.
    const NameHandle* item_name(int32_t key) const;
    const uint8_t* instance_file() const { return instance_load.bytes.data; }
    int32_t instance_file_size() const { return instance_load.bytes.size; }
    void release();

    // Table readers.
    void read_item_entry(lua_State* L, int index);
    void read_style_record(ResourceRegistry* registry, const LuaTableRef& t);
    void read_name_list(const LuaTableRef& t);
    void read_name_lists(const LuaTableRef& t);
    static void read_named_resources(ResourceRegistry* registry, const LuaTableRef& t, DynArray8& names, DynArray8& handles);
    static void read_resource_list(ResourceRegistry* registry, const LuaTableRef& t, DynArray8& handles);
    static void read_level_list(const LuaTableRef& t, LevelList& list);
    static void read_level_column(const LuaTableRef& t, LevelColumn& column);
    void read_level_table(int32_t k, const LuaTableRef& t);
    void read_group_templates(const LuaTableRef& t);

    // Level i of a list: -1 when the list is missing or empty or has no element i.
    static int32_t level(const LevelList* list, int32_t i) {
        if (!list || list->count <= 0 || i < 0 || i >= list->count) return -1;
        return list->as<int32_t>(i);
    }
    // List `l` of column `c` of level table `t`, or null.
    const LevelList* level_list(int32_t t, int32_t c, int32_t l) const;
    // The level table a slot kind uses: kind 2 table 0, kind 4 table 1, kind 3 table 2, kind 5
    // table 3; -1 for the others.
    static int32_t level_table_of_kind(int32_t kind);

    const GroupCatalogueEntry* group_at(int32_t i) const { return group_catalogue.as<GroupCatalogueEntry*>(i); }
    const ItemCatalogueEntry* item_at(int32_t i) const { return item_catalogue.as<ItemCatalogueEntry*>(i); }
    const StyleRecord* style_at(int32_t i) const { return style_table.as<StyleRecord*>(i); }
    PartRunEntry* run_at(int32_t slot) const { return reinterpret_cast<PartRunEntry*>(part_runs.slot(slot)); }

private:
    // Empty tables; false when the zero-filled buffers cannot all be had.
    bool init_fields();
    // Allocates each buffer not yet had; false when one of them cannot be had.
    bool take_buffers();
    bool parse_index();
};
