#pragma once
// The picture catalogue: records of pictures the player can take (an id, the picture's name, the
// level it needs, the key a filter tests and a restricted flag) and a map of 300 slots from id to
// record index (-1 for none).
#include <cstdint>
#include <vector>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

struct PictureCatalogueRecord {
    int32_t id = 0;
    NameHandle* picture;  // owned reference
    int32_t required_level = 0;
    int32_t key_value = 0;
    uint8_t restricted = 0;

    PictureCatalogueRecord() : picture(name_add_ref(g_empty_name)) {}
    PictureCatalogueRecord(const PictureCatalogueRecord& o)
        : id(o.id), picture(name_add_ref(o.picture)), required_level(o.required_level), key_value(o.key_value),
          restricted(o.restricted) {}
    PictureCatalogueRecord& operator=(const PictureCatalogueRecord& o) {
        id = o.id, required_level = o.required_level, key_value = o.key_value, restricted = o.restricted;
        name_assign(picture, o.picture);
        return *this;
    }
    ~PictureCatalogueRecord() { name_release_and_clear(picture); }
};

struct PictureCatalogue {
    static constexpr int32_t kMapSize = 300;

    std::vector<PictureCatalogueRecord> records;
    int16_t id_map[kMapSize];

    PictureCatalogue() {
        for (int16_t& slot : id_map) slot = -1;
    }
    int32_t count() const { return static_cast<int32_t>(records.size()); }
    // Appends a record and maps its id when the id has a slot.
    void add(const PictureCatalogueRecord& record) {
        records.push_back(record);
        if (record.id >= 0 && record.id < kMapSize) id_map[record.id] = static_cast<int16_t>(records.size() - 1);
    }
    // The record of an id: the id needs a slot and the slot an index below the count.
    const PictureCatalogueRecord* find(int32_t id) const {
        if (id < 0 || id >= kMapSize) return nullptr;
        const int32_t index = id_map[id];
        return index >= 0 && index < count() ? &records[static_cast<size_t>(index)] : nullptr;
    }
};

// The catalogue of a script argument; a script error names the class for any other value.
PictureCatalogue& picture_catalogue_arg(lua_State* L, int arg);

extern LuaBoundClass g_picture_catalogue_class;
extern LuaBoundClass g_picture_catalogue_record_class;
