#pragma once
// The graph catalogue: the built-in graphs (ids 0 to 1023, a graph's id is its index) in a slot
// array, the user graphs (ids from 1024) in the graph library and a list of named entries;
// lookups by id, the id listing scripts use, and the save of a slot's graphic header with a time
// stamp.
#include <cstdint>

#include "game/bindings/graph_constants.h"
#include "game/bindings/graph_slot.h"
#include "game/records/graphs/graph_library.h"
#include "game/state/lists/scripted_list.h"
#include "script/binding/dyn_array.h"
#include "script/binding/file_system.h"

struct ServiceRegistry;

// A growable array of slots (doubling when made empty).
struct GraphSlotArray : DynArray<sizeof(GraphSlot)> {
    GraphSlot* slot(int32_t i) const { return i >= 0 && i < count ? &as<GraphSlot>(i) : nullptr; }
    // Appends a new slot (its own empty graph); null when no storage could be had.
    GraphSlot* append();
    // Releases every slot's graph, last first, and frees the storage; a destroyed array is empty.
    static void destroy(GraphSlotArray& array);
};

struct IdTable {
    GraphSlotArray builtins;
    GraphLibrary library;
    // Named entries: names that stand for choices without a slot, their two byte values by name
    // and the catalogue's tags.
    ScriptedList named;

    IdTable() {
        builtins.init(-1);
        named.init();
    }
    ~IdTable() {
        named.destroy();
        GraphSlotArray::destroy(builtins);
    }
    IdTable(const IdTable&) = delete;
    IdTable& operator=(const IdTable&) = delete;

    // The built-in slot at index id, or the first library slot with that id; null otherwise.
    GraphSlot* find(int32_t id);
    // Appends built-in ids (when asked), then the library slots that match the owner (header
    // `first` equal to owner or -1) when include_matching, or do not when include_others.
    void collect_ids(DynArray4& out, bool include_matching, bool include_builtins, bool include_others, int32_t owner);
};
static_assert(sizeof(IdTable) == 12464);

namespace GraphLibraryLookup {
// The name of the slot with the id, or null (negative ids, built-in ids past the array, unknown
// user ids).
const char* find_slot_by_id(IdTable& table, int32_t id);
}  // namespace GraphLibraryLookup

namespace SaveFile {
inline constexpr const char* kFileServiceName = kFileLayerName;
inline constexpr const char* kHeaderFileFormat = "graph_header_%d.bin";
inline constexpr const char* kStampFileName = "graph_header_time.txt";
// Saves the slot's graphic header as a schema blob to its own file and writes the local time, to
// the second, to the stamp file. Nothing is written without a file service (reported by name),
// and no stamp when the header file cannot be opened, written whole or committed. True when both
// files were written; scripts get the result.
bool write_with_timestamp(GraphSlotArray* array, ServiceRegistry* environment, const GraphSlot& slot);
// The stamp text of a file time (local, whole seconds): "YYYY-MM-DD HH:MM:SS".
int32_t format_stamp(int64_t utc_file_time, char* out, int32_t capacity);
}  // namespace SaveFile
