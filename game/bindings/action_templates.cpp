// Action template lists: the blob loader, the clip measurements and the script class.
#include "game/bindings/action_templates.h"
#include "game/bindings/tunables_group.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "anim/clip_data.h"
#include "anim/clip_library.h"
#include "game/bindings/clip_ref.h"
#include "game/bindings/tunables_record.h"
#include "game/sim/anim/shape_volume.h"
#include "game/data/tags/shared_name_sets.h"
#include "game/data/tags/tag_registry.h"
#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/clip_set_registry.h"
#include "game/sim/anim/sim_nodes.h"
#include "game/sim/plan/action_def_script.h"
#include "script/binding/lua_class.h"
#include "script/hosting/data_blob.h"
#include "script/modules/clip_player.h"
#include "script/modules/key_joints.h"

// Turns a data blob into action templates, measures the clips they name and offers both the list
// and its clip statistics to Lua. load_from_blob reserves room for all items first, then takes
// each one through fixed steps: tags, parts, end poses, means, statistics, shape and, where it has
// end clips, a sample node in the registry. Later steps read what earlier ones stored, so their
// order matters. The statistics table must be filled before a load, since the weights are worked
// out there and not looked up again. Templates are moved as raw bytes when the storage grows.
LuaBoundClass g_clip_stat_table_class;

namespace {

// Names that templates keep: interned and pinned, so that copies of a template (its script value
// is a copy) never outlive their names.
NameHandle* intern_kept(const char* text) {
    if (!text) return nullptr;
    NameHandle* name = StringPool::instance().intern(text);
    // The flag is set on the pooled handle itself, so it holds for everyone who shares that name,
    // not just for the template.
    name->length_word |= kNamePinnedFlag;
    return name;
}

const char* text_of(const NameHandle* name) { return name ? name->c_str() : nullptr; }

// Returns 0 for a null clip name as well as for a clip or property the library does not have, so
// callers can't tell a missing clip from one of length 0.
float clip_property(const ClipLibrary& library, const char* clip, const char* property) {
    float v = 0.0f;
    if (!clip || !library.clip_float(clip, property, &v)) return 0.0f;
    return v;
}

int32_t lookup_flag(const ClipLibrary& library, const NameHandle* name) {
    // Any non-zero flag is folded to 1 and a null name gives 0, so callers can compare with
    // exactly 0 or 1.
    return name ? (library.record_flag(fnv1a_lower(name)) != 0 ? 1 : 0) : 0;
}

// Root sample of a clip: planar x and y, a third value and the heading in the fourth lane.
void root_sample(const ClipData* clip, float time, float out[4]) {
    float orientation[4];
    clip_sample_root(clip, time, out, orientation);
}

uint32_t byte_code(float v, float scale, float offset) {
    float f = v * scale + offset;
    // Written as a negated comparison so that NaN is caught too and becomes 0. A plain f < 0 would
    // let it through to the integer cast.
    if (!(f >= 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    // The cast cuts off the fraction and does not round.
    return static_cast<uint32_t>(f * kCodeByteScale);
}

// The displacement from `from` to `to` in the frame of `from`, as two bytes (high, low).
uint16_t displacement_code(const float from[4], const float to[4]) {
    const float th = from[3] * kHeadingScale;
    const float s = std::sin(th), c = std::cos(th);
    const float dx = to[0] - from[0], dy = to[1] - from[1];
    // Rotates the world offset by minus the heading: b is the part along the heading, a the part
    // across it. With a heading of 90 degrees (s = 1, c = 0), a move from (0, 0) to (0, 2) gives a
    // = 0 and b = 2, a pure forward move. a goes into the high byte.
    const float a = c * dy - s * dx, b = s * dy + c * dx;
    return static_cast<uint16_t>(byte_code(a, kDisplacementScale, kDisplacementOffset) << 8 |
                                 byte_code(b, kDisplacementScale, kDisplacementOffset));
}

uint16_t turn_code(const float from[4], const float to[4]) {
    const float tj = from[3] * kHeadingScale, t2 = to[3] * kHeadingScale;
    const float sj = std::sin(tj), cj = std::cos(tj), s2 = std::sin(t2), c2 = std::cos(t2);
    // The dot product of the two heading vectors, the cosine of the angle between them. Rounding
    // can push it slightly past 1, where acos would return NaN, hence the clamp.
    float d = cj * c2 + sj * s2;
    d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
    float phi = std::acos(d);
    // acos gives only the size of the turn; the sign comes from sin(from - to). From 170 to -170
    // degrees the size is 20 and the sine of 340 degrees is negative, so phi stays +20: the short
    // way round, not -340.
    if (sj * c2 - s2 * cj >= 0.0f) phi = -phi;
    return static_cast<uint16_t>(turn_code_of(phi));
}

void set_motion_codes(ActionDefPart& part, const ClipData* clip, float length) {
    float p0[4], p1[4], p2[4];
    root_sample(clip, 0.0f, p0);
    root_sample(clip, length, p1);
    root_sample(clip, length, p2);
    clip_ref::put(part, clip_ref::kDisplacement1, displacement_code(p1, p2));
    clip_ref::put(part, clip_ref::kTurn1, turn_code(p1, p2));
    // The second pair of codes spans the whole clip, from time 0 to its length, in the frame of
    // the starting pose.
    clip_ref::put(part, clip_ref::kDisplacement2, displacement_code(p0, p2));
    clip_ref::put(part, clip_ref::kTurn2, turn_code(p0, p2));
    // The length shares the clamped byte coding, so clips beyond the range of the scale all get
    // the same highest code.
    clip_ref::put(part, clip_ref::kLengthCode, static_cast<uint8_t>(byte_code(length, kLengthCodeScale, 0.0f)));
}

// Copied as bytes because the place is given as an offset into the template and not as a member.
void put_kind4_length(ActionDef* templ, float v) { std::memcpy(reinterpret_cast<unsigned char*>(templ) + kKind4LengthOffset, &v, 4); }

// The text of the kind parameter of a sub-item (a name-valued item whose key is the kind key).
const char* kind_name_of(const BlobEntry* sub) {
    const BlobParamList* params = sub->params();
    if (!params) return nullptr;
    const BlobNameDirectory* dir = params->directory();
    for (int32_t i = 0; i < params->count(); ++i) {
        // The first parameter with the kind key decides. If its value is not a name (kind 3), the
        // result is null and later parameters are not tried.
        if (std::strcmp(dir->text(params->key(i)), kClipKindKey) != 0) continue;
        return params->kind(i) == 3 ? dir->text(params->raw(i)) : nullptr;
    }
    return nullptr;
}

// The counter to raise is passed as a pointer to member, so one function serves every kind of
// problem. Without a report the message still goes out through anim_report.
void note(int32_t TemplateLoadReport::*field, TemplateLoadReport* report, const char* what, uint32_t detail) {
    if (report) ++(report->*field);
    anim_report(what, detail);
}

// Each sub-item adds parts to the bucket of its kind, one part per clip or pair of clips. A
// sub-item that can't be used is noted and skipped, and the rest of the item still loads.
void add_sub_items(const ClipLibrary& library, const BlobEntry* item, ActionDef* templ, TemplateLoadReport* report) {
    for (int32_t j = 0; j < item->nested_count(); ++j) {
        const BlobEntry* sub = item->nested(j);
        const char* kind_name = kind_name_of(sub);
        if (!kind_name) {
            note(&TemplateLoadReport::missing_kinds, report, "template sub-item without a kind", item->name_hash());
            continue;
        }
        const int32_t kind = clip_kind_of_name(kind_name);
        // clip_kind_of_name answers kActionKindCount for an unknown text. This check has to come
        // before kind is used as a bucket number.
        if (kind >= kActionKindCount) {
            note(&TemplateLoadReport::unknown_kinds, report, "template sub-item of an unknown kind", item->name_hash());
            continue;
        }
        NameHandle* s = intern_kept(sub->name());
        // Parts of kind 0 carry just a name: no length or motion codes are measured, and entries
        // nested below the sub-item are not looked at.
        if (kind == 0) {
            ActionDefPart* part = ActionDef::add_part(templ, 0);
            if (!part) {
                note(&TemplateLoadReport::full_buckets, report, "template bucket full", 0);
                continue;
            }
            clip_ref::set_clip_name(*part, s);
            continue;
        }
        if (sub->nested_count() == 0) {
            // A sub-item without nested entries names a single clip. Its flag in the library
            // decides whether that clip is stored as the alternate or as the main one.
            const bool alternate = lookup_flag(library, s) == 1;
            ActionTemplateList::add_clip(library, alternate ? nullptr : s, alternate ? s : nullptr, kind, templ, report);
            continue;
        }
        for (int32_t k = 0; k < sub->nested_count(); ++k) {
            const BlobEntry* u_entry = sub->nested(k);
            NameHandle* u = intern_kept(u_entry->name());
            // With a third level, u is the main clip and gets one part for each entry below it:
            // three nested names give three parts with the same main clip and different
            // alternates.
            if (u_entry->nested_count() > 0) {
                for (int32_t m = 0; m < u_entry->nested_count(); ++m)
                    ActionTemplateList::add_clip(library, u, intern_kept(u_entry->nested(m)->name()), kind, templ, report);
            } else if (lookup_flag(library, u) == 0) {
                // An unflagged name without entries of its own is a main clip that stands alone.
                ActionTemplateList::add_clip(library, u, nullptr, kind, templ, report);
            } else {
                // A flagged name is an alternate, and its main clip is then the sub-item's own
                // name s.
                ActionTemplateList::add_clip(library, s, u, kind, templ, report);
            }
        }
    }
}

}  // namespace

int32_t clip_kind_of_name(const char* name) {
    // The position in kClipKindNames is the kind and also the bucket number, so the order of those
    // names must not change on its own. A null name ends up as unknown.
    for (int32_t k = 0; k < kActionKindCount; ++k)
        if (name && std::strcmp(name, kClipKindNames[k]) == 0) return k;
    return kActionKindCount;
}

// ---- ClipStatTable.

void ClipStatTable::clear() {
    capacity = kCapacity;
    count = 0;
    // A record number of -1 marks a free slot. The key can't serve for that, because 0 is a valid
    // key.
    for (Slot& s : slots) s = {0, -1};
    std::memset(records, 0, sizeof records);
}

bool ClipStatTable::set(uint32_t key, uint8_t value) {
    for (uint32_t i = 0; i < capacity; ++i) {
        // Linear probing: with a capacity of 8, keys 3 and 11 both start at slot 3, so the second
        // one stored goes to slot 4. A slot taken by another key is passed over, and the first
        // free or matching one is used.
        Slot& s = slots[(key + i) % capacity];
        if (s.record >= 0 && s.key != key) continue;
        if (s.record < 0) {
            if (count >= kCapacity) return false;
            // Records are handed out in order of arrival, independent of the slot. Setting a known
            // key again reuses its record and leaves count alone.
            s = {key, count++};
        }
        records[s.record][8] = value;
        return true;
    }
    return false;
}

const unsigned char* ClipStatTable::find(uint32_t key) const {
    // An empty table of capacity 0 would otherwise divide by zero in the next line.
    if (capacity == 0) return nullptr;
    const uint32_t start = key % capacity;
    // Searches from the home slot to the end and then from the start up to the home slot. Free
    // slots do not stop the search, so a miss looks at the whole table.
    for (uint32_t i = start; i < capacity; ++i)
        if (slots[i].record >= 0 && slots[i].key == key) return records[slots[i].record];
    for (uint32_t i = 0; i < start; ++i)
        if (slots[i].record >= 0 && slots[i].key == key) return records[slots[i].record];
    return nullptr;
}

// ---- ActionTemplateList.

void ActionTemplateList::construct() {
    items = nullptr;
    capacity = 0;
    count = 0;
    grow_step = -1;
}

// Gives the list room for n templates. Templates are moved as bytes, so their name references move
// along uncounted, and any pointer into items is stale afterwards. With 3 templates held,
// reserve(10) leaves count at 3 and capacity at 10.
bool ActionTemplateList::reserve(int32_t n) {
    if (n <= 0) {
        if (count > 0) return false;  // the held templates would be lost
        capacity = n;
        return true;
    }
    auto* storage = static_cast<ActionDef*>(::operator new(sizeof(ActionDef) * static_cast<size_t>(n), std::align_val_t{16}, std::nothrow));
    // Nothing has been changed yet, so a failed allocation leaves the list as it was.
    if (!storage) return false;
    const int32_t kept = count < n ? count : n;
    if (kept > 0) std::memcpy(static_cast<void*>(storage), items, sizeof(ActionDef) * static_cast<size_t>(kept));
    // The alignment must match the one given to operator new; clear frees with the same value.
    if (items) ::operator delete(items, std::align_val_t{16});
    items = storage;
    capacity = n;
    count = kept;
    return true;
}

// Names are released first, while the templates can still be read, and the storage goes last. The
// list ends up empty but usable, and a second call finds nothing to do.
void ActionTemplateList::clear() {
    for (int32_t i = count - 1; i >= 0; --i) {
        ActionDef& t = items[i];
        for (int32_t k = 0; k < kActionKindCount; ++k)
            for (int32_t j = 0; j < t.buckets[k].count && j < kPartBucketCapacity; ++j) clip_ref::release_names(t.buckets[k].parts[j]);
        name_release_and_clear(t.key);
    }
    if (items) ::operator delete(items, std::align_val_t{16});
    items = nullptr;
    count = 0;
    capacity = 0;
}

// Compares handles, not text, so the name must come from the same pool as the keys. When two
// templates share a key, the one loaded first is returned.
ActionDef* ActionTemplateList::find(const NameHandle* name) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i].key == name) return &items[i];
    return nullptr;
}

ActionDefPart* ActionTemplateList::add_clip(const ClipLibrary& library, NameHandle* main, NameHandle* alternate,
                                            int32_t kind, ActionDef* templ, TemplateLoadReport* report) {
    ActionDefPart* part = ActionDef::add_part(templ, kind);
    // A full bucket costs only this part: the loss is noted and null returned, with the template
    // unchanged.
    if (!part) {
        note(&TemplateLoadReport::full_buckets, report, "template bucket full", static_cast<uint32_t>(kind));
        return nullptr;
    }
    float alt_length = 0.0f, length = 0.0f;
    if (alternate) {
        clip_ref::set_alternate_name(*part, alternate);
        alt_length = clip_property(library, text_of(alternate), kClipLengthProperty);
        clip_ref::put(*part, clip_ref::kAltLength, alt_length);
    }
    if (main) {
        length = clip_property(library, text_of(main), kClipLengthProperty);
        clip_ref::put(*part, clip_ref::kClipLength, length);
        clip_ref::set_clip_name(*part, main);
        // Motion codes are taken from the main clip alone, and only for kinds 1, 2 and 4.
        if (kind == 1 || kind == 2 || kind == 4) set_motion_codes(*part, library.find_clip(text_of(main)), length);
    }
    if (kind == 4) {
        // The alternate's length takes precedence: with a main clip of 1.2 and an alternate of
        // 0.9, the template gets 0.9. The template has one such value, so each further part of
        // kind 4 that names a clip overwrites it.
        if (alternate) {
            put_kind4_length(templ, alt_length);
        } else if (main) {
            put_kind4_length(templ, length);
        }
    }
    return part;
}

void ActionTemplateList::sample_clip_end(const TemplateLoadOptions& options, const ClipLibrary& library, const char* name,
                                         bool alternate, float rotation[4], float position[4]) {
    (void)options.rig;  // the skeleton the sampler would pose; clips here sample joints by name
    const float length = clip_property(library, name, kClipLengthProperty);
    const ClipData* clip = name ? library.find_clip(name) : nullptr;
    const uint32_t joint = fnv1a_lower(kReferenceJointName);
    // This stays the result when the clip is missing or has no sampler, so the outputs are filled
    // in every case.
    QuatTransform t = QuatTransform::identity();
    // The alternate flag picks the sampler's other joint reading within the same clip. It does not
    // switch to the part's alternate clip name.
    if (clip && clip->sampler) t = alternate ? clip->sampler->sample_joint_alt(joint, length) : clip->sampler->sample_joint(joint, length);
    std::memcpy(rotation, t.rotation, 16);
    std::memcpy(position, t.translation, 16);
}

void ActionTemplateList::mean_end_position(const TemplateLoadOptions& options, const ClipLibrary& library,
                                           const ActionDef& templ, bool alternate, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const PartBucket& b = templ.buckets[4];
    // Returns zeros for a template without end clips and avoids the division by zero below.
    if (b.count <= 0) return;
    for (int32_t i = 0; i < b.count; ++i) {
        const NameHandle* name = clip_ref::clip_name(b.parts[i]);
        float r[4], p[4];
        sample_clip_end(options, library, name ? name->c_str() : kFallbackClipName, alternate, r, p);
        for (int c = 0; c < 4; ++c) out[c] += p[c];
    }
    // Every part counts, including one whose clip could not be sampled: it adds the identity
    // position and still raises the divisor.
    for (int c = 0; c < 4; ++c) out[c] /= static_cast<float>(b.count);
}

// Averages byte 8 of the clips' records into the template's weight. Clips without a record are
// noted and left out of the divisor: bytes 10 and 20 plus one missing clip give 15 *
// kClipStatScale.
void ActionTemplateList::mean_clip_stat(const TemplateLoadOptions& options, ActionDef* templ, TemplateLoadReport* report) {
    float sum = 0.0f;
    int32_t counted = 0;
    auto add = [&](const ActionDefPart& part) {
        const unsigned char* record = options.clip_stats ? options.clip_stats->find(clip_ref::clip_hash(part)) : nullptr;
        if (!record) {
            note(&TemplateLoadReport::missing_stats, report, "clip without statistics", clip_ref::clip_hash(part));
            return;
        }
        sum += static_cast<float>(record[8]) * kClipStatScale;
        ++counted;
    };
    // Clips of bucket 4 are used alone if there are any. Otherwise buckets 1 and 2 are averaged
    // together.
    if (templ->buckets[4].count > 0) {
        for (int32_t i = 0; i < templ->buckets[4].count; ++i) add(templ->buckets[4].parts[i]);
    } else {
        // Parts of bucket 1 that hold only an alternate have no main clip to look up, and would
        // otherwise be noted as missing.
        for (int32_t i = 0; i < templ->buckets[1].count; ++i)
            if (clip_ref::clip_name(templ->buckets[1].parts[i])) add(templ->buckets[1].parts[i]);
        for (int32_t i = 0; i < templ->buckets[2].count; ++i) add(templ->buckets[2].parts[i]);
    }
    templ->weight = counted > 0 ? sum / static_cast<float>(counted) : 0.0f;
}

bool ActionTemplateList::load_from_bytes(const TemplateLoadOptions& options, const TunablesRecord& tunables,
                                         const ClipLibrary& library, ClipSetRegistry& registry, const void* bytes,
                                         size_t size, TemplateLoadReport* report) {
    // Has to pass before the bytes may be treated as a DataBlob. The true returned below says that
    // the bytes were valid, not that any template was added.
    if (!data_blob_validate(bytes, size)) return false;
    load_from_blob(options, tunables, library, registry, static_cast<const DataBlob*>(bytes), report);
    return true;
}

void ActionTemplateList::load_from_blob(const TemplateLoadOptions& options, const TunablesRecord& tunables,
                                        const ClipLibrary& library, ClipSetRegistry& registry, const DataBlob* blob,
                                        TemplateLoadReport* report) {
    // The group entries in directory order; names that are not groups lead to the default group,
    // which is taken once.
    std::vector<const BlobGroup*> groups;
    int64_t items_total = 0;
    for (uint32_t i = 0; i < blob->group_count(); ++i) {
        const BlobGroup* g = blob->group(static_cast<int32_t>(i));
        bool seen = false;
        // The same group can be reached through several directory entries. Without this test its
        // items would be counted and loaded once per entry.
        for (const BlobGroup* h : groups) seen = seen || h == g;
        if (seen) continue;
        groups.push_back(g);
        items_total += g->child_count() > 0 ? g->child_count() : 0;
    }
    if (items_total == 0) return;
    // Worked out in 64 bits, so that a huge total is caught by the next check and does not
    // overflow the 32-bit count.
    const int64_t needed = static_cast<int64_t>(count) + items_total;
    if (needed > INT32_MAX) return;
    // All the room is made before the first template is built. The loop below keeps pointers into
    // items, which a later reserve would leave dangling. Three held templates and groups of 4 and
    // 5 items need room for 12.
    if (needed > capacity && !reserve(static_cast<int32_t>(needed))) return;

    for (const BlobGroup* g : groups) {
        for (int32_t k = 0; k < g->child_count(); ++k) {
            const BlobEntry* item = g->child(k);
            // An unnamed item takes no place in the list, so count can end up below the number
            // reserved.
            if (!item->name()) {
                note(&TemplateLoadReport::unnamed_items, report, "template item without a name", 0);
                continue;
            }
            ActionDef* t = ActionDef::construct(&items[count]);
            ++count;
            t->key = intern_kept(item->name());
            // The order must match the numbering of the item's name lists: list 0 fills own_tags,
            // list 4 fills excluded.
            Mask128* masks[kActionKindCount] = {&t->own_tags, &t->required, &t->preferred, &t->penalised, &t->excluded};
            for (int32_t m = 0; m < kActionKindCount; ++m) BlobEntry::tag_mask(item->name_list(m), *masks[m]);
            add_sub_items(library, item, t, report);

            PartBucket& ends = t->buckets[4];
            for (int32_t i = 0; i < ends.count; ++i) {
                ActionDefPart& part = ends.parts[i];
                const NameHandle* name = clip_ref::clip_name(part);
                float rotation[4], position[4];
                // A part without a main clip is measured with the fallback clip, as in
                // mean_end_position, so single offsets and their mean rest on the same clips.
                sample_clip_end(options, library, name ? name->c_str() : kFallbackClipName, false, rotation, position);
                clip_ref::put(part, clip_ref::kEndOffset, PackedVector::encode(position, kEndOffsetScale));
                uint32_t packed = 0;
                pack_rotation32(rotation, &packed);
                clip_ref::put(part, clip_ref::kEndRotation, packed);
            }
            // Both words are means over the end clips, one from the normal joint reading and one
            // from the alternate. Without end clips they keep what construct gave them.
            if (ends.count > 0) {
                float mean[4];
                mean_end_position(options, library, *t, false, mean);
                t->reference_word = PackedVector::encode(mean, kEndOffsetScale);
                mean_end_position(options, library, *t, true, mean);
                t->anchor_word = PackedVector::encode(mean, kEndOffsetScale);
            }
            mean_clip_stat(options, t, report);
            // Runs once the parts, the packed words and the weight are in place, as it is handed
            // the template itself.
            ShapeBuilder::build(tunables, t);

            // A key the registry already knows keeps its node, so loading the same name again does
            // not replace it.
            if (ends.count > 0 && !registry.contains(t->key->c_str())) {
                bool existed = false;
                const int32_t slot = registry.find_or_insert(static_cast<int32_t>(fnv1a_lower(t->key)), &existed);
                // With no slot to be had, only the node is left out. The template itself stays in
                // the list.
                if (slot < 0) continue;
                auto* node = new SampleClipNode(name_add_ref(t->key));
                // The node keeps a plain pointer, so the library must outlive the registry's
                // nodes.
                node->context = &library;
                // The node has a fixed number of name slots; end clips beyond kSampleNameSlots are
                // not sampled by it, though they did count in the means.
                for (int32_t i = 0; i < ends.count && i < kSampleNameSlots; ++i)
                    node->layers.sample_hashes[i] = clip_ref::clip_hash(ends.parts[i]);
                registry.slot_at(slot)->node = node;
            }
        }
    }
}

// ---- Script classes.

namespace {

ClipStatTable* stats_self(lua_State* L) { return lua_self<ClipStatTable>(L, g_clip_stat_table_class); }
// Script memory arrives raw, and clear sets every field, so it can stand in for a constructor.
void construct_stats(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<ClipStatTable*>(object)->clear(); }
// set(name, value): the statistic byte (0-255) of the clip; false when the table is full.
int stats_set(lua_State* L) {
    ClipStatTable* t = stats_self(L);
    const char* name = luaL_checkstring(L, 2);
    const lua_Integer v = luaL_checkinteger(L, 3);
    // Checked before the cast, which would otherwise turn 256 into 0 without a word.
    if (v < 0 || v > 255) return luaL_argerror(L, 3, "statistic from 0 to 255 expected");
    lua_pushboolean(L, t->set(fnv1a_lower(name), static_cast<uint8_t>(v)));
    return 1;
}
const LuaMethod kStatsMethods[] = {{"set", stats_set}};
const LuaClassSpec kStatsSpec{.name = "ClipStatTable",
                              .bound = &g_clip_stat_table_class,
                              .size_of = lua_size_of<ClipStatTable>,
                              .construct = construct_stats,
                              .methods = kStatsMethods};
LUA_REGISTER_CLASS(kStatsSpec);

ActionTemplateList* list_self(lua_State* L) { return lua_self<ActionTemplateList>(L, g_action_template_list_class); }
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ActionTemplateList*>(object)->construct();
}
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<ActionTemplateList*>(object)->clear(); }
int push_template(lua_State* L, const ActionDef* t) { return g_action_def_class.descriptor.push(L, &g_action_def_class.descriptor, t); }

int list_find(lua_State* L) {
    ActionTemplateList* list = list_self(L);
    if (lua_isnoneornil(L, 2)) {
        lua_pushnil(L);
        return 1;
    }
    // Template names are kept interned, so the text's handle is the template's when one has it; a
    // text no template has is released again.
    NameHandle* name = LuaBinding::intern_script_name(L, luaL_checkstring(L, 2));
    // The handle serves only for the pointer comparison, so it can be released before the result
    // is pushed.
    const ActionDef* found = list->find(name);
    name_release(name);
    return push_template(L, found);
}

int list_load(lua_State* L) {
    ActionTemplateList* list = list_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    TemplateLoadOptions options;
    lua_getfield(L, 2, "rig");
    if (!lua_isnil(L, -1)) options.rig = static_cast<const RigAsset*>(LuaBinding::to_native(L, &g_rig_asset_class.descriptor, lua_gettop(L), nullptr));
    lua_getfield(L, 2, "aux");
    // aux is checked for being a bound object but is not passed on to the load.
    if (!lua_isnil(L, -1) && !LuaBinding::descriptor_of(L, -1)) luaL_error(L, "options.aux: a bound object expected");
    lua_getfield(L, 2, "clip_stats");
    if (!lua_isnil(L, -1))
        options.clip_stats = static_cast<const ClipStatTable*>(LuaBinding::to_native(L, &g_clip_stat_table_class.descriptor, lua_gettop(L), nullptr));
    // Takes off all three option values at once; each lua_getfield pushed one, even when it was
    // nil.
    lua_pop(L, 3);
    const auto* tunables = static_cast<const TunablesRecord*>(LuaBinding::to_native(L, &g_tunables_class.descriptor, 3, nullptr));
    const auto* library = static_cast<const ClipLibrary*>(LuaBinding::to_native(L, &g_clip_library_class.descriptor, 4, nullptr));
    auto* registry = static_cast<ClipSetRegistry*>(LuaBinding::to_native(L, &g_clip_set_registry_class.descriptor, 5, nullptr));
    // The blob is the seventh argument. The sixth is not read, so callers must still keep its
    // place.
    const auto* blob = static_cast<const DataBlob*>(LuaBinding::to_native(L, &g_data_blob_class.descriptor, 7, nullptr));
    list->load_from_blob(options, *tunables, *library, *registry, blob);
    return 0;
}

int list_length(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
int list_clear(lua_State* L) {
    list_self(L)->clear();
    return 0;
}
int list_step(lua_State* L) {
    ActionTemplateList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Iteration step: i is the number of templates already visited. Step 0 returns 1 and items[0],
    // and when i reaches count, nil ends the loop. The count is read anew each time, so clearing
    // the list inside a loop ends it cleanly.
    if (i < 0 || i >= list->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_template(L, &list->items[i]);
    return 2;
}
int list_iterate(lua_State* L) {
    // Called only for its check of the argument, so a wrong object fails here and not at the first
    // step.
    list_self(L);
    return lua_index_iteration(L, list_step);
}

const LuaMethod kListMethods[] = {{"find", list_find}, {"load", list_load}, {"length", list_length}, {"clear", list_clear}, {"iterate", list_iterate}};
LuaBoundClass* const kListPrerequisites[] = {&g_action_def_class, &g_tunables_class, &g_clip_library_class, &g_clip_set_registry_class,
                                             &g_data_blob_class, &g_rig_asset_class, &g_clip_stat_table_class};
constexpr LuaClassSpec kListSpec{.name = "ActionTemplateList",
                             .bound = &g_action_template_list_class,
                             .size_of = lua_size_of<ActionTemplateList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .methods = kListMethods,
                             .prerequisites = kListPrerequisites,
                             .size_method = true};

}  // namespace

// Copied from a constexpr spec, so it is filled in at compile time and can be read by initialisers
// that run before main. Unlike the statistics class, the list class is not registered here.
const LuaClassSpec g_action_template_list_spec = kListSpec;
