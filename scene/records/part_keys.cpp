/*
 * Composes resource key texts from an object's descriptor and, where the key depends on them, from
 * its previous and next neighbours. A part key is the part prefix, a name, then numbers; all but
 * the label key also carry a join letter telling which neighbours matched. Composed names come
 * with a reference that the key writers drop through NameRef, while join names are borrowed from
 * the global constants and must not be released by callers. Those constants must be interned
 * before a key is composed.
 */
#include "scene/records/part_keys.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "scene/objects/interactive_object.h"
#include "scene/records/name_constants.h"
#include "scene/script/interactive_assets.h"

namespace {

// Joins the texts with an underscore, so "a" and "b" give "a_b". The caller owns one reference to
// the result and has to release it.
NameHandle* compose(const char* first, const char* second) {
    PathString text;
    text.init();
    text.append(first);
    text.append("_");
    text.append(second);
    return StringPool::instance().intern(text.data, static_cast<uint32_t>(text.length));
}

// The prefix, then one formatted text (cut at the buffer's capacity).
void key(PathString& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void key(PathString& out, const char* fmt, ...) {
    out.init();
    out.append(g_part_key_prefix->c_str(), g_part_key_prefix->length());
    char text[PathString::kCapacity + 1];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    out.append(text);
}

// n_a of most keys: 0 for kind 1.
int key_number_a(const InteractiveObjectDesc& a) { return a.kind == 1 ? 0 : a.key_number_a; }

// Takes over the reference of a freshly composed name and drops it at the end of the scope. The
// text stays usable for the whole key() call, which copies it into the output.
struct NameRef {
    NameHandle* name;
    explicit NameRef(NameHandle* n) : name(n) {}
    ~NameRef() { name_release(name); }
    const char* c_str() const { return name->c_str(); }
};

}  // namespace

NameHandle* interactive_compose_mode_name(int32_t mode, int32_t variant) {
    return compose(desc_mode_name(mode), desc_variant_name(variant));
}
NameHandle* interactive_compose_name(int32_t kind, int32_t variant) { return compose(desc_kind_name(kind), desc_variant_name(variant)); }
NameHandle* interactive_compose_attachment_name(int32_t attachment, int32_t variant) {
    return compose(attachment_kind_name(attachment), desc_variant_name(variant));
}
NameHandle* interactive_compose_fitting_name(int32_t fitting, int32_t variant) {
    return compose(fitting_kind_name(fitting), desc_variant_name(variant));
}
NameHandle* interactive_part_name(int32_t finish) { return StringPool::instance().intern(desc_finish_name(finish)); }

// With no steps on either side the offsets are ignored, so leftover values there cannot break a
// match. Otherwise the counts and all three offsets must be exactly equal: counts 0 and 2 never
// match.
bool interactive_steps_match(const InteractiveObjectDesc& a, const InteractiveObjectDesc& x) {
    if (a.step_count == 0 && x.step_count == 0) return true;
    return a.step_count == x.step_count && a.step_offset[0] == x.step_offset[0] && a.step_offset[1] == x.step_offset[1] &&
           a.step_offset[2] == x.step_offset[2];
}

// Gives "b" for both sides, "r" for the previous only, "n" for the next only and "x" for neither.
// The handle is a shared constant without an added reference.
NameHandle* interactive_join_of(bool joins_prev, bool joins_next) {
    if (joins_prev && joins_next) return g_join_both;
    if (joins_prev) return g_join_prev;
    if (joins_next) return g_join_next;
    return g_join_none;
}

namespace {

// The level rule shared by the two part keys.
NameHandle* level_join(const InteractiveAssets& assets, const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                       const InteractiveObjectDesc& n, int32_t part, bool second) {
    const int32_t table = InteractiveAssets::level_table_of_kind(a.kind);
    // A kind without a level table, or a part outside 0 to 2, gets "b" whatever the neighbours
    // are.
    if (table < 0 || part < 0 || part > 2) return g_join_both;
    const LevelList* list;
    if (second) {
        const LevelList* first = assets.level_list(table, part, 0);
        // The second key uses the list numbered by the parts from this one to the last: part 1 of
        // 3 takes list 2. It is fetched only if the part's base list 0 has entries; otherwise the
        // list stays null.
        list = first && first->count > 0 ? assets.level_list(table, part, a.part_count - part) : nullptr;
    } else {
        list = assets.level_list(table, part, 0);
    }
    const int32_t* own_variants = second ? a.part_variant_b : a.part_variant;
    const int32_t own_index = own_variants[part];
    const int32_t own = InteractiveAssets::level(list, own_index);
    bool joins[2];
    const InteractiveObjectDesc* sides[2] = {&p, &n};
    for (int k = 0; k < 2; ++k) {
        const InteractiveObjectDesc& x = *sides[k];
        // A neighbour counts only with the same kind and matching steps. For the first key it must
        // have this part at all; for the second it needs at least as many parts as the object
        // itself. With part 1 of 3, a neighbour of 2 parts counts for the first key but not for
        // the second.
        const bool counts = (second ? x.part_count >= a.part_count : x.part_count > part) && x.kind == a.kind &&
                            interactive_steps_match(a, x);
        const int32_t x_index = counts ? (second ? x.part_variant_b : x.part_variant)[part] : -1;
        const int32_t x_level = counts ? InteractiveAssets::level(list, x_index) : -1;
        // Equal indices join without consulting levels. Otherwise the neighbour must have a level
        // not below the own one, so the test is one-sided: own level 1 joins a neighbour at 2,
        // while that neighbour, seen from its own side, does not join back on level.
        joins[k] = own_index == x_index || (x_level >= 0 && own <= x_level);
    }
    return interactive_join_of(joins[0], joins[1]);
}

}  // namespace

NameHandle* interactive_join_name(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                  const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part) {
    return level_join(assets, a, p, n, part, false);
}
NameHandle* interactive_join_name_b(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                    const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part) {
    return level_join(assets, a, p, n, part, true);
}

NameHandle* interactive_pick_value(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p, const InteractiveObjectDesc& n) {
    bool joins[2];
    const InteractiveObjectDesc* sides[2] = {&p, &n};
    for (int k = 0; k < 2; ++k) {
        const InteractiveObjectDesc& x = *sides[k];
        // A link index is comparable only between equal part counts, so a different count is
        // replaced by -1. With link 2 of 3 parts, a neighbour with link 2 of 4 parts does not
        // join.
        const int32_t x_link = x.part_count == a.part_count ? x.link_index : -1;
        joins[k] = a.link_index == x_link && a.kind == x.kind && interactive_steps_match(a, x);
    }
    return interactive_join_of(joins[0], joins[1]);
}

// The member pointer picks which parameter is compared, so both mode keys share this rule and the
// same level list. Only mode 1 compares levels; other modes get "b". Unlike the part keys, equal
// indices are not enough here: the neighbour must also be in mode 1 and have a level of 0 or more.
NameHandle* interactive_mode_join(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                  const InteractiveObjectDesc& p, const InteractiveObjectDesc& n,
                                  int32_t InteractiveObjectDesc::*field) {
    if (a.mode != 1) return g_join_both;
    const LevelList* list = assets.level_list(3, 0, 0);
    const int32_t own = InteractiveAssets::level(list, a.*field);
    bool joins[2];
    const InteractiveObjectDesc* sides[2] = {&p, &n};
    for (int k = 0; k < 2; ++k) {
        const int32_t x_level = sides[k]->mode == 1 ? InteractiveAssets::level(list, sides[k]->*field) : -1;
        joins[k] = x_level >= 0 && own <= x_level;
    }
    return interactive_join_of(joins[0], joins[1]);
}

NameHandle* interactive_attachment_join(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                        const InteractiveObjectDesc& n) {
    return interactive_join_of(a.attachment_kind == p.attachment_kind, a.attachment_kind == n.attachment_kind);
}

// Appends to the matching prefix the entry of the name list that is number `wanted`, counted from
// 0, among those containing the one-based index. If there are too few matches, the result is the
// prefix alone.
void interactive_matching_name(const InteractiveAssets& assets, int32_t index, int32_t wanted, PathString& out) {
    out.init();
    out.append(g_matching_prefix->c_str(), g_matching_prefix->length());
    char numbered[16];
    // The underscores on both sides keep numbers apart: index 0 looks for "_1_", which "_11_" does
    // not contain.
    std::snprintf(numbered, sizeof numbered, "_%d_", static_cast<int>(index + 1));
    int32_t count = 0;
    for (int32_t i = 0; i < assets.name_list.count; ++i) {
        const NameHandle* name = assets.name_list.as<NameHandle*>(i);
        if (!name || !std::strstr(name->c_str(), numbered)) continue;
        if (count == wanted) out.append(name->c_str(), name->length());
        count += 1;
    }
    // Lowers the prefix as well as the name. The cast is needed because tolower is undefined for
    // negative char values.
    for (int32_t i = 0; i < out.length; ++i) out.data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.data[i])));
}

// ---- the key composers ----

int32_t InteractiveObject::part_key_variant(const InteractiveObjectDesc& a, int32_t part) {
    // Stored variants count from 0, key variants from 1. The first part of kinds 4 and 5 uses a
    // separate range at slots 0 and 10: variant 2 becomes 3, then 103.
    int32_t v = a.part_variant[part] + 1;
    if (part == 0 && (a.kind == 4 || a.kind == 5) && (a.slot_index == 0 || a.slot_index == 10)) v += 100;
    return v;
}

// Part 0 with variant 2, kind 2, join "b" and key numbers 4 and 7 gives the prefix, the composed
// name and "_p1_v3_b_4_7". Kind 1 would write 0 in place of the 4.
void InteractiveObject::write_part_text(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                        const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part,
                                        PathString& out) {
    const NameRef name(interactive_compose_name(a.kind, a.variant));
    key(out, "%s_p%d_v%d_%s_%d_%d", name.c_str(), part + 1, part_key_variant(a, part),
        interactive_join_name(assets, a, p, n, part)->c_str(), key_number_a(a), a.key_number_b);
}

// Adds the part count and reads the second variant set, without the 100 offset of
// part_key_variant. Part 1 of 3 with second variant 4 gives "_p2_of3_w5" after the name.
void InteractiveObject::write_part_text_b(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                          const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, int32_t part,
                                          PathString& out) {
    const NameRef name(interactive_compose_name(a.kind, a.variant));
    key(out, "%s_p%d_of%d_w%d_%s_%d_%d", name.c_str(), part + 1, a.part_count, a.part_variant_b[part] + 1,
        interactive_join_name_b(assets, a, p, n, part)->c_str(), key_number_a(a), a.key_number_b);
}

void InteractiveObject::write_extra_part_text(const InteractiveObjectDesc& a, PathString& out) {
    const NameRef name(interactive_compose_name(a.kind, a.variant));
    // Large enough for "top" with any 32-bit number: 3 characters, at most 11 more, and the
    // terminator.
    char extra[16];
    if (a.link_index >= 1)
        std::snprintf(extra, sizeof extra, "linked");
    else
        std::snprintf(extra, sizeof extra, "top%d", a.part_count);
    // The part count is written unshifted, unlike the zero-based part numbers of the other keys.
    // With 3 parts, link 0 and extra kind 1 the name is followed by "_p3_top3_v11_b"; from link 1
    // on, "linked" replaces "top3".
    key(out, "%s_p%d_%s_v%d_%s_%d_%d", name.c_str(), a.part_count, extra, a.extra_kind + 10, g_join_both->c_str(),
        key_number_a(a), a.key_number_b);
}

// Neighbours play no role, so the join is fixed to "b". The variant is the plain one plus 1,
// without the slot offset that write_part_text applies.
void InteractiveObject::write_fitting_part_text(const InteractiveObjectDesc& a, int32_t part, PathString& out) {
    const NameRef name(interactive_compose_name(a.kind, a.variant));
    key(out, "%s_p%d_%s_v%d_%s_%d_%d", name.c_str(), part + 1, fitting_kind_name(a.fitting_style), a.part_variant[part] + 1,
        g_join_both->c_str(), key_number_a(a), a.key_number_b);
}

void InteractiveObject::write_mode_part_text(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                             const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, PathString& out) {
    const NameRef name(interactive_compose_mode_name(a.mode, a.variant));
    // The part number is fixed at 1. The first key number is written as stored, even for kind 1,
    // where key_number_a() would give 0.
    key(out, "%s_p%d_v%d_%s_%d_%d", name.c_str(), 1, a.param_b + 1,
        interactive_mode_join(assets, a, p, n, &InteractiveObjectDesc::param_b)->c_str(), a.key_number_a, a.key_number_b);
}

void InteractiveObject::write_mode_part_text_b(const InteractiveAssets& assets, const InteractiveObjectDesc& a,
                                               const InteractiveObjectDesc& p, const InteractiveObjectDesc& n, PathString& out) {
    const NameRef name(interactive_compose_mode_name(a.mode, a.variant));
    // Kinds 0 and 1 stay at level 1; others get one more than their part count, and a result above
    // 3 falls back to 1. So 2 parts give level 3, but 3 parts give 4 and hence 1.
    int32_t level = 1 + (a.kind != 0 && a.kind != 1 ? a.part_count : 0);
    if (level > 3) level = 1;
    key(out, "%s_p%d_l%d_w%d_%s_%d_%d", name.c_str(), 1, level, a.param_c + 1,
        interactive_mode_join(assets, a, p, n, &InteractiveObjectDesc::param_c)->c_str(), a.key_number_a, a.key_number_b);
}

// The join letter depends only on equal attachment kinds; variants, levels and steps of the
// neighbours are not compared.
void InteractiveObject::write_attachment_text(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                              const InteractiveObjectDesc& n, PathString& out) {
    const NameRef name(interactive_compose_attachment_name(a.attachment_kind, a.variant));
    key(out, "%s_v%d_%s_%d_%d", name.c_str(), a.attachment_variant + 1, interactive_attachment_join(a, p, n)->c_str(),
        a.key_number_a, a.key_number_b);
}

void InteractiveObject::write_fitting_text(const InteractiveObjectDesc& a, PathString& out) {
    const NameRef name(interactive_compose_fitting_name(a.fitting_kind, a.variant));
    // The attachment kind's text comes before the composed fitting name, and the variant number is
    // the attachment's, not one of the fitting.
    key(out, "%s_%s_v%d_%s_%d_%d", attachment_kind_name(a.attachment_kind), name.c_str(), a.attachment_variant + 1,
        g_join_both->c_str(), a.key_number_a, a.key_number_b);
}

void InteractiveObject::write_linked_part_text(const InteractiveObjectDesc& a, const InteractiveObjectDesc& p,
                                               const InteractiveObjectDesc& n, PathString& out) {
    const NameRef name(interactive_compose_name(a.kind, a.variant));
    // Part count and link index go in unshifted, so 3 parts with link 2 give "_linked3_2" before
    // the join letter.
    key(out, "%s_linked%d_%d_%s_%d_%d", name.c_str(), a.part_count, a.link_index, interactive_pick_value(a, p, n)->c_str(),
        a.key_number_a, a.key_number_b);
}

// The shortest key: finish name and one-based parameter, with no join letter or key numbers.
// Parameter 0 gives the finish name followed by "_1".
void InteractiveObject::write_label_text(const InteractiveObjectDesc& a, PathString& out) {
    const NameRef finish(interactive_part_name(a.finish_kind));
    key(out, "%s_%d", finish.c_str(), a.param_a + 1);
}
