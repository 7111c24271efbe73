// The setup graph: construction, deep copies, node lists and the big-endian codec.
#include "game/records/graphs/setup_graph.h"

#include <cfloat>
#include <cstring>
#include <new>
#include <vector>

#include "game/records/graphs/graph_heap.h"
#include "script/binding/pointer_array.h"
#include "startup/name_constants.h"

namespace {

// The preset block every graph starts from.
constexpr uint64_t kPresetTable[4] = {0x0000000100000001ull, 0x0000000200000002ull, 0x3F8000003F800000ull, 0};
// Start of the nearest-node search: nothing is farther.
constexpr float kFarthest = FLT_MAX;
// The graph's type name for archives (23 characters).
constexpr const char kTypeName[] = "SetupGraphBigEndianData";
// sizeof counts the terminating zero, so one is taken off: 24 - 1 = 23. The check stops the build
// if an edit changes the length of the name.
static_assert(sizeof(kTypeName) - 1 == 23);

// The caller owns the result. The slot index is set by hand because a default description does not
// know which slot it will fill.
InteractiveObjectDesc* new_default_description(int32_t slot) {
    auto* d = graph_new<InteractiveObjectDesc>();
    d->slot_index = slot;
    return d;
}

// The second coordinate of the point pairs with translation[2]; translation[1] takes no part. The
// result stays squared, so limits compared with it must be squared too: point (1, 2) and
// translation (4, 9, 6) give 9 + 16 = 25.
float squared_horizontal(const float point[2], const float* translation) {
    const float du = point[0] - translation[0], dv = point[1] - translation[2];
    return du * du + dv * dv;
}

// Linear search shared by groups and items; `position` maps an index to its translation. Returns
// -1 for an empty list or when nothing is under the limit. A null limit means no limit.
template <typename Position>
int32_t nearest_of(const DynArray8& list, const float point[2], const float* limit, Position position) {
    int32_t best = -1;
    float best_distance = kFarthest;
    for (int32_t i = 0; i < list.count; ++i) {
        const float d = squared_horizontal(point, position(i));
        // Both tests are strict. For distances 9, 4, 4 the result is index 1, because the later
        // equal one does not replace it, and with a limit of 4 the result is -1.
        if (d < best_distance && (!limit || d < *limit)) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Finds the node by address and closes the gap, so the order of the rest is kept. The node itself
// is not freed: whoever asked for the removal becomes responsible for it.
bool list_remove(DynArray8& list, const void* node) {
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.as<void*>(i) != node) continue;
        // With 5 entries and i = 1, the 3 pointers after it move down, 24 bytes. For the last
        // entry the length is 0 and nothing moves.
        std::memmove(list.at(i), list.at(i + 1), static_cast<size_t>(list.count - i - 1) * 8);
        list.count -= 1;
        return true;
    }
    return false;
}

// Turns a failed push into an exception, so callers may take the node as stored once this returns.
void list_append(DynArray8& list, void* node) {
    if (!list.push(node)) throw std::bad_alloc();
}

// Room for no more records than the bytes left can hold.
void reserve_for(DynArray8& list, const RecordBlob& blob, uint32_t at, uint32_t count, uint32_t record_size) {
    // The position may already be past the end; a plain unsigned subtraction would then wrap to a
    // huge number.
    const uint32_t left = at < blob.size ? blob.size - at : 0;
    uint32_t n = left / record_size;
    // The count comes from the data, so the smaller number wins: a count of 1,000,000 with 10,320
    // bytes left and records of 5,160 bytes reserves room for 2.
    if (count < n) n = count;
    // Added in 64 bits, so that the sum can be compared with INT32_MAX before it is narrowed.
    const int64_t wanted = static_cast<int64_t>(list.count) + n;
    if (wanted > list.capacity && wanted <= INT32_MAX) list.reserve(static_cast<int32_t>(wanted));
}

}  // namespace

// ---- groups ----

SetupGroup::SetupGroup() : SetupGroup(Bare{}) {
    // The delegated constructor has already set all owned pointers to null. The object counts as
    // constructed from then on, so an exception in this body runs the destructor.
    for (int32_t s = 0; s < kDescriptionCount; ++s) descriptions[s] = new_default_description(s);
    layout = graph_new<InteractiveLayout>();
}

// The owned pointers must be null here, not left unset, because assign() begins with destroy(),
// which hands each of them to graph_delete.
SetupGroup::SetupGroup(Bare) {
    kind = 5;
    flag = 0;
    index = -1;
    std::memset(name, 0, sizeof name);
    layout = nullptr;
    choice_a = choice_b = 0;
    level_a = level_b = 2;
    for (QuatTransform& t : transforms) t = QuatTransform::identity();
    for (InteractiveObjectDesc*& d : descriptions) d = nullptr;
    complete = 1;
}

// The caller owns the new group. Slots that no record names stay null; assign() and encode_be()
// put default descriptions in their place. Levels, transforms and a missing name keep the values
// of the bare constructor.
SetupGroup* SetupGroup::from_interactive(const SetupGroupTemplate& t) {
    auto* g = graph_new<SetupGroup>(Bare{});
    if (t.name) g->set_name(t.name->c_str(), t.name->length());
    g->choice_a = t.choice_a;
    g->choice_b = t.choice_b;
    for (int32_t r = 0; r < t.descs->count; ++r) {
        const auto* desc = static_cast<const InteractiveObjectDesc*>(t.descs->pointer(r));
        if (!desc) continue;
        const InteractiveObjectDesc& record = *desc;
        // Checked before the index is used on the array: 19 is the last slot accepted, while -1
        // and 20 are passed over.
        if (record.slot_index < 0 || record.slot_index >= kDescriptionCount) continue;
        InteractiveObjectDesc*& slot = g->descriptions[record.slot_index];
        // Two records may name the same slot. The copy made for the earlier one is freed here, so
        // the last record wins.
        graph_delete(slot);
        slot = graph_new<InteractiveObjectDesc>(record);
    }
    g->layout = graph_new<InteractiveLayout>();
    return g;
}

// Pointers are set to null after freeing because the group may live on: assign() refills it, and
// the destructor runs this again.
void SetupGroup::destroy() {
    graph_delete(layout);
    layout = nullptr;
    for (InteractiveObjectDesc*& d : descriptions) {
        graph_delete(d);
        d = nullptr;
    }
}

void SetupGroup::assign(const SetupGroup& src) {
    // Without this test destroy() would free the very nodes that are about to be copied.
    if (&src == this) return;
    destroy();
    kind = src.kind;
    index = src.index;
    std::memcpy(name, src.name, sizeof name);
    // A source without a layout gives a default one, so a copied group has a layout and twenty
    // descriptions even when its source came from a template.
    layout = src.layout ? graph_new<InteractiveLayout>(*src.layout) : graph_new<InteractiveLayout>();
    choice_a = src.choice_a;
    choice_b = src.choice_b;
    level_a = src.level_a;
    level_b = src.level_b;
    for (int k = 0; k < 3; ++k) transforms[k] = src.transforms[k];
    complete = src.complete;
    for (int32_t s = 0; s < kDescriptionCount; ++s)
        descriptions[s] = src.descriptions[s] ? graph_new<InteractiveObjectDesc>(*src.descriptions[s])
                                              : new_default_description(s);
}

// Keeps the layout and transforms[0] in step; position() and the nearest-group search read
// transforms[0]. A group without a layout takes just the latter.
void SetupGroup::set_transform(const QuatTransform& t) {
    if (layout) layout->transform = t;
    transforms[0] = t;
}

// `text` must not point into this group's own name, which is cleared before the copy. Clearing all
// 128 bytes keeps name[127] zero as the terminator: of 130 characters, 127 are stored.
void SetupGroup::set_name(const char* text, size_t length) {
    std::memset(name, 0, sizeof name);
    if (length > static_cast<size_t>(kStoredNameBytes)) length = kStoredNameBytes;
    if (length) std::memcpy(name, text, length);
}

// The field order must match decode_be() exactly, and it differs from the declaration order (index
// comes before flag). Each group has to fill kEncodedSize bytes, because the graph computes its
// buffer size from that constant.
uint32_t SetupGroup::encode_be(uint8_t* buffer, uint32_t at) const {
    // The kind byte is written as the constant 5, whatever `kind` holds.
    at = be::put8(buffer, at, 5);
    at = be::put_i32(buffer, at, index);
    at = be::put8(buffer, at, flag);
    at = be::put_bytes(buffer, at, name, kStoredNameBytes);
    at = be::put8(buffer, at, choice_a);
    at = be::put8(buffer, at, choice_b);
    at = be::put_i32(buffer, at, level_a);
    at = be::put_i32(buffer, at, level_b);
    at = be::put8(buffer, at, complete);
    for (const QuatTransform& t : transforms) at = be::put_transform(buffer, at, t);
    // The count is fixed and empty slots are written as defaults carrying their slot index. This
    // keeps the record size independent of which slots are filled.
    at = be::put32(buffer, at, kDescriptionCount);
    for (int32_t s = 0; s < kDescriptionCount; ++s) {
        if (descriptions[s]) {
            at = descriptions[s]->write_be(buffer, at);
        } else {
            InteractiveObjectDesc fill;
            fill.slot_index = s;
            at = fill.write_be(buffer, at);
        }
    }
    const InteractiveLayout fallback;
    return (layout ? *layout : fallback).write_be(buffer, at);
}

// Reads the fields in the order encode_be() wrote them. Just 127 name bytes are read, so the
// terminator at name[127] stays as the constructor left it.
uint32_t SetupGroup::decode_be(const RecordBlob& blob, uint32_t at) {
    kind = be::get8(blob, at);
    index = be::get_i32(blob, at);
    flag = be::get8(blob, at);
    be::get_bytes(blob, at, name, kStoredNameBytes);
    choice_a = be::get8(blob, at);
    choice_b = be::get8(blob, at);
    level_a = be::get_i32(blob, at);
    level_b = be::get_i32(blob, at);
    complete = be::get8(blob, at);
    QuatTransform first;
    be::get_transform(blob, at, first);
    // Read into a local first, so that set_transform() can give the same value to the layout and
    // to transforms[0]. The layout record at the end is then read over the layout.
    set_transform(first);
    be::get_transform(blob, at, transforms[1]);
    be::get_transform(blob, at, transforms[2]);
    // A negative count reads no records. With a count of 18, slots 18 and 19 keep the descriptions
    // they already had.
    const int32_t n = be::get_i32(blob, at);
    // Twenty slots take the first twenty records; further ones are read and passed over. No
    // record is begun once the position has passed the end.
    for (int32_t s = 0; s < n && at <= blob.size; ++s) {
        // The position in the data picks the slot, not a slot index inside the record.
        if (s < kDescriptionCount) {
            graph_delete(descriptions[s]);
            descriptions[s] = graph_new<InteractiveObjectDesc>();
            at = descriptions[s]->read_be(blob, at);
        } else {
            InteractiveObjectDesc skipped;
            at = skipped.read_be(blob, at);
        }
    }
    // A bare or destroyed group has no layout, and read_be() needs an object to fill.
    if (!layout) layout = graph_new<InteractiveLayout>();
    return layout->read_be(blob, at);
}

// ---- graphs ----

SetupGraph::SetupGraph() {
    tag = 1;
    marked = 0;
    aux = 0;
    style = 4;
    option_a = option_b = 0;
    option_c = 2;
    option_d = 0;
    option_e = 1;
    extra = 1;
    std::memcpy(preset, kPresetTable, sizeof preset);
    // The lists must be initialised before any use: the copy constructor runs this constructor
    // first, and assign() then starts by walking them.
    items.init(-1);
    groups.init(-1);
    const int32_t ints[4] = {1, -1, 3, 0};
    std::memcpy(int_params, ints, sizeof int_params);
    for (float& f : float_params) f = 0.0f;
    for (uint8_t& s : switches) s = 1;
    selection_a = 0;
    selection_b = 1;
    for (GraphicRef& r : layer_refs) r.reset();
    graphic_a.reset();
    graphic_b.reset();
    graphic_c.reset();
}

// Delegating first gives `tag`, `extra` and `preset` their defaults, which assign() does not copy.
SetupGraph::SetupGraph(const SetupGraph& src) : SetupGraph() { assign(src); }

SetupGraph::~SetupGraph() {
    // The nodes go first, because the pointers to them live in the storage that release_lists()
    // gives up.
    clear_nodes();
    release_lists();
}

// Gives up the pointer storage alone; nodes still listed would lose their owner.
void SetupGraph::release_lists() {
    items.release();
    groups.release();
}

void SetupGraph::clear_nodes() {
    for (int32_t i = groups.count - 1; i >= 0; --i) graph_delete(group_at(i));
    // Reset so that no freed pointer stays within the counted range.
    groups.count = 0;
    for (int32_t i = items.count - 1; i >= 0; --i) graph_delete(item_at(i));
    items.count = 0;
}

void SetupGraph::assign(const SetupGraph& src) {
    // Clearing the nodes of a graph assigned to itself would empty the source before the copy.
    if (&src == this) return;
    clear_nodes();
    marked = src.marked;
    selection_a = src.selection_a;
    selection_b = src.selection_b;
    style = src.style;
    option_d = src.option_d;
    option_c = src.option_c;
    option_e = src.option_e;
    option_a = src.option_a;
    option_b = src.option_b;
    aux = src.aux;
    std::memcpy(int_params, src.int_params, sizeof int_params);
    std::memcpy(float_params, src.float_params, sizeof float_params);
    std::memcpy(switches, src.switches, sizeof switches);
    for (int32_t i = 0; i < src.items.count; ++i) {
        auto* item = graph_new<SetupItem>();
        item->copy_from(*src.item_at(i));
        list_append(items, item);
    }
    for (int32_t i = 0; i < src.groups.count; ++i) {
        // A bare group is enough, as assign() fills in the layout and all twenty slots; the
        // default constructor would build nodes just to have them freed.
        auto* group = graph_new<SetupGroup>(SetupGroup::Bare{});
        group->assign(*src.group_at(i));
        list_append(groups, group);
    }
    for (int32_t r = 0; r < kLayerRefCount; ++r) layer_refs[r] = src.layer_refs[r];
    graphic_a = src.graphic_a;
    graphic_b = src.graphic_b;
    graphic_c = src.graphic_c;
}

// Narrower than assign(): `marked`, `aux`, `style` and `switches` of this graph stay as they are.
// The old nodes are freed, and the copies keep the source's list order, so indices match.
void SetupGraph::copy_nodes_from(const SetupGraph& src) {
    if (&src == this) return;
    option_d = src.option_d;
    option_c = src.option_c;
    option_e = src.option_e;
    option_a = src.option_a;
    option_b = src.option_b;
    for (int32_t i = groups.count - 1; i >= 0; --i) graph_delete(group_at(i));
    groups.count = 0;
    for (int32_t i = 0; i < src.groups.count; ++i) {
        auto* group = graph_new<SetupGroup>();
        group->assign(*src.group_at(i));
        list_append(groups, group);
    }
    for (int32_t i = items.count - 1; i >= 0; --i) graph_delete(item_at(i));
    items.count = 0;
    for (int32_t i = 0; i < src.items.count; ++i) {
        auto* item = graph_new<SetupItem>();
        item->copy_from(*src.item_at(i));
        list_append(items, item);
    }
    std::memcpy(int_params, src.int_params, sizeof int_params);
    std::memcpy(float_params, src.float_params, sizeof float_params);
    // Only the ids are taken; whatever else a reference holds stays, whereas assign() copies the
    // references whole.
    for (int32_t r = 0; r < kGraphicRefCount; ++r) graphic_ref(r).id = src.graphic_ref(r).id;
    selection_a = src.selection_a;
    selection_b = src.selection_b;
}

// The limit of one group applies here alone: decode_be() and the copies can leave a graph with
// several, and this then refuses any more.
bool SetupGraph::add_group(SetupGroup* group) {
    if (groups.count != 0 || !group) return false;
    group->index = 0;
    list_append(groups, group);
    return true;
}

bool SetupGraph::remove_group(SetupGroup* group) {
    if (!list_remove(groups, group)) return false;
    // Keeps index equal to list position: after removing the second of three groups, the third
    // goes from 2 to 1. The removed group keeps its old index.
    for (int32_t i = 0; i < groups.count; ++i) group_at(i)->index = i;
    return true;
}

// Compares addresses and does not read through the pointer.
bool SetupGraph::holds_group(const SetupGroup* group) const {
    for (int32_t i = 0; i < groups.count; ++i)
        if (group_at(i) == group) return true;
    return false;
}

// A group's position is its first transform. The limit is a squared distance, and -1 means that no
// group qualified.
int32_t SetupGraph::nearest_group(const float point[2], const float* limit) const {
    return nearest_of(groups, point, limit, [this](int32_t i) { return group_at(i)->transforms[0].translation; });
}

bool SetupGraph::all_groups_complete() const {
    // An empty graph counts as not complete, although the loop below would find nothing against
    // it.
    if (groups.count == 0) return false;
    for (int32_t i = 0; i < groups.count; ++i)
        if (!group_at(i)->complete) return false;
    return true;
}

// Items have no limit on their number and no check for duplicates. The caller must not add the
// same item twice, since clear_nodes() frees each entry.
bool SetupGraph::add_item(SetupItem* item) {
    if (!item) return false;
    list_append(items, item);
    return true;
}

SetupItem* SetupGraph::remove_item(SetupItem* item) { return list_remove(items, item) ? item : nullptr; }

bool SetupGraph::holds_item(const SetupItem* item) const {
    for (int32_t i = 0; i < items.count; ++i)
        if (item_at(i) == item) return true;
    return false;
}

// The index is not checked here; the caller must keep it from 0 to item_count() - 1.
void SetupGraph::set_item_transform(int32_t i, const QuatTransform& t) {
    QuatTransform& dst = item_at(i)->transform;
    std::memcpy(dst.rotation, t.rotation, sizeof dst.rotation);
    std::memcpy(dst.translation, t.translation, sizeof dst.translation);
    std::memcpy(dst.scale, t.scale, sizeof dst.scale);
}

int32_t SetupGraph::count_items_of_kind(uint8_t kind) const {
    // Each comparison adds 0 or 1.
    int32_t n = 0;
    for (int32_t i = 0; i < items.count; ++i) n += item_at(i)->item_kind == kind;
    return n;
}

int32_t SetupGraph::nearest_item(const float point[2], const float* limit) const {
    return nearest_of(items, point, limit, [this](int32_t i) { return item_at(i)->transform.translation; });
}

// The bound is squared: for a radius of 5 pass 25, and an item exactly 5 away is left out. `out`
// must be initialised and is not cleared first.
void SetupGraph::items_within(const float point[2], float bound, DynArray4& out) const {
    for (int32_t i = 0; i < items.count; ++i)
        if (squared_horizontal(point, item_at(i)->transform.translation) < bound && !out.push(i)) throw std::bad_alloc();
}

// The mark travels with assign() but is not part of the encoded form.
bool SetupGraph::mark(const void*) {
    marked = 1;
    return false;
}

// Must agree with what encode_be() writes, because transfer() allocates exactly this much. One
// group and two items take 76 + 5,160 + 92 = 5,328 bytes.
uint32_t SetupGraph::encoded_size() const {
    return kFixedEncodedSize + SetupGroup::kEncodedSize * static_cast<uint32_t>(groups.count) +
           SetupItem::kEncodedSize * static_cast<uint32_t>(items.count);
}

// `tag`, `marked`, `aux`, `style`, `extra`, `preset` and `switches` are not written, so a decoded
// graph keeps its own values for them.
uint32_t SetupGraph::encode_be(uint8_t* buffer, uint32_t at) const {
    at = be::put8(buffer, at, kVersion);
    at = be::put8(buffer, at, option_d);
    at = be::put8(buffer, at, option_c);
    at = be::put8(buffer, at, option_e);
    at = be::put8(buffer, at, option_a);
    at = be::put8(buffer, at, option_b);
    at = be::put32(buffer, at, static_cast<uint32_t>(groups.count));
    for (int32_t i = 0; i < groups.count; ++i) at = group_at(i)->encode_be(buffer, at);
    at = be::put32(buffer, at, static_cast<uint32_t>(items.count));
    for (int32_t i = 0; i < items.count; ++i) at = item_at(i)->encode_be(buffer, at);
    for (int32_t v : int_params) at = be::put_i32(buffer, at, v);
    for (float v : float_params) at = be::put_float(buffer, at, v);
    // One loop writes all seven ids, whereas decode_be() reads them as four and then three, since
    // the last three depend on the version.
    for (int32_t r = 0; r < kGraphicRefCount; ++r) at = be::put32(buffer, at, graphic_ref(r).id);
    at = be::put8(buffer, at, selection_a);
    return be::put8(buffer, at, selection_b);
}

// Options and parameters are overwritten but nodes are added, so a graph that should hold just the
// decoded nodes must be cleared first.
uint32_t SetupGraph::decode_be(const RecordBlob& blob, uint32_t at) {
    const uint8_t version = be::get8(blob, at);
    option_d = be::get8(blob, at);
    option_c = be::get8(blob, at);
    option_e = be::get8(blob, at);
    option_a = be::get8(blob, at);
    option_b = be::get8(blob, at);

    const uint32_t group_count = be::get32(blob, at);
    reserve_for(groups, blob, at, group_count, SetupGroup::kEncodedSize);
    // The cast makes a count of 0x80000000 or more negative, and the loop then reads no groups.
    // The position test ends the loop once the data has run out.
    for (int32_t i = 0; i < static_cast<int32_t>(group_count) && at <= blob.size; ++i) {
        // Fully constructed, so that slots the record does not cover still hold default
        // descriptions.
        auto* group = graph_new<SetupGroup>();
        at = group->decode_be(blob, at);
        list_append(groups, group);
    }

    const uint32_t item_count = be::get32(blob, at);
    reserve_for(items, blob, at, item_count, SetupItem::kEncodedSize);
    for (int32_t i = 0; i < static_cast<int32_t>(item_count) && at <= blob.size; ++i) {
        // The item joins the list after it is decoded, so the list holds finished items.
        auto* item = graph_new<SetupItem>();
        at = item->decode_be(blob, at);
        list_append(items, item);
    }

    for (int32_t& v : int_params) v = be::get_i32(blob, at);
    for (float& v : float_params) v = be::get_float(blob, at);
    for (GraphicRef& r : layer_refs) r.reset(be::get32(blob, at));
    // Version 0 data goes straight on without these ids; reading them would take bytes that are
    // not there. The graph keeps the ids it had.
    if (version != 0) {
        graphic_a.id = be::get32(blob, at);
        graphic_b.id = be::get32(blob, at);
        graphic_c.id = be::get32(blob, at);
    }
    // Versions up to 2 carry no selections. A new graph then keeps its defaults, 0 and 1.
    if (version > 2) {
        selection_a = be::get8(blob, at);
        selection_b = be::get8(blob, at);
    }
    // A version 3 record with option_a 33 and option_b 7 ends up with 0 and 0; from version 4 on,
    // 33 is kept.
    if (version < 4 && option_a == kRetiredOptionA) option_a = option_b = 0;
    return at;
}

bool SetupGraph::transfer(GraphArchive& archive) {
    if (archive.is_writing()) {
        // Kept in a variable because transfer_u32() takes a reference in both directions.
        uint32_t size = encoded_size();
        std::vector<uint8_t> bytes(size, 0);
        encode_be(bytes.data(), 0);
        archive.transfer_u32(size);
        archive.transfer_bytes(bytes.data(), size);
        return true;
    }
    // The reported size is a starting value; the 32-bit transfer may replace it before the buffer
    // is allocated.
    uint32_t size = archive.reported_size();
    archive.transfer_u32(size);
    std::vector<uint8_t> bytes(size, 0);
    archive.transfer_bytes(bytes.data(), size);
    // The blob carries the size so that decoding can tell where the data ends. The nodes read are
    // added to those the graph already holds.
    decode_be(RecordBlob{bytes.data(), size}, 0);
    return true;
}

namespace {
// Interned when the module starts, with the engine's other name constants: a name a script's call
// made first would outlive the run unaccounted.
const NameConstant kSetupGraphTypeName{kTypeName};
}  // namespace
// The caller receives a reference of its own, separate from the one behind the constant.
NameHandle* SetupGraph::type_name() { return name_add_ref(kSetupGraphTypeName.get()); }
