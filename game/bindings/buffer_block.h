#pragma once
// The part of a live match state that holds the graphics a match needs: a 25-graphic set with its
// data, the graphic id map and the two-slot entry list (the last two are the same id-map member a
// match record carries). The block is one plain value: every map and list keeps its slots inside.
#include <cstddef>
#include <cstdint>

#include "game/records/match_record.h"
#include "startup/property_types.h"
#include "vector/graphics/graphic_sets.h"

class VectorScene;
struct NameHandle;

struct BufferBlock {
    // The registry record that lists the property keys of an entry's graphic ids.
    static constexpr const char* kGraphicIdRecord = kEntryGraphicIdRecord;
    static constexpr const char* kTagText = "buffer_block";

    GraphicSet25 graphics;
    IdMap7088 ids;  // graphic id -> data id (-1 for built-in graphics)
    TextEntryList texts;

    BufferBlock() { construct(); }
    BufferBlock(const BufferBlock&) = delete;
    BufferBlock& operator=(const BufferBlock&) = delete;

    // An empty set reserved for 25 graphics, an empty map reserved for 665 ids, an empty list.
    void construct();
    // Every entry released, the map and the set emptied.
    void clear();

    // Copies a block: the set's map whole, its data slots (not onto itself), the items named
    // again for this block, the id map whole and the entry list.
    static BufferBlock& assign(BufferBlock& d, const BufferBlock& s);
    // Enters the graphic ids that the entries' main blobs name: built-in ids (below 1,024) with
    // -1, user ids the scene holds with the data id of a published graphic (else -1); user ids
    // the scene lacks are skipped. Nothing when the registry lacks the key record; a full map
    // takes no further ids.
    void collect_graphic_ids(const VectorScene& scene);
    // Takes the graphics of the mapped ids from the scene into the set: by data id first, else by
    // id (built-in graphics always, user graphics only with include_user). Ids the set holds are
    // skipped; a full set takes no further graphics. Last, the scene's built-in graphic 1 is
    // stored under id 0 (nothing when the scene has none).
    void load_graphics(VectorScene& scene, bool include_user);
    // Every entry relabelled, first to last.
    void relabel_entries(bool force);
    // A copy of the entry at the end of the list; null when the list is full.
    EntryRecord* append_entry_copy(const EntryRecord& e);
    EntryRecord* entry_at(int32_t index) { return texts.at(index); }
    // A new reference to the block's tag name.
    static NameHandle* tag();
};
static_assert(sizeof(GraphicSet25) == 208088 && offsetof(BufferBlock, ids) == 208088 &&
              offsetof(BufferBlock, texts) == 215200 && sizeof(BufferBlock) == 219696);
