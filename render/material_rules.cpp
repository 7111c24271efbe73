// The fixed names of material binding and the tests that apply them.
#include "render/material_rules.h"

#include <cstring>

#include "render/render_state_presets.h"
#include "render/shader_library.h"
#include "script/binding/name_handle.h"

using T = MaterialNameTest;

// Maps technique names to render-state presets and alternative techniques, and rewrites marked
// slot names. `material_rules_matched` scans this table from the top and keeps one index per
// stage, so within a stage the order of entries is their priority. `material_rule_presets` then
// turns the matched entries into state blocks, stage 1 before stage 2. The technique pickers and
// the slot-name rewrite do not use the table; they compare against their own fixed texts.
const MaterialTechniqueRule kMaterialTechniqueRules[kMaterialTechniqueRuleCount] = {
    {1, T::kExact, "sky", {{'R', 0}}},
    {1, T::kPattern, "*_twosided", {{'R', 0}}},
    {1, T::kPattern, "foliage_*", {{'R', 0}}},
    {1, T::kPattern, "crowd_*", {{'R', 0}}},
    {1, T::kExact, "water", {{'B', 10}, {'D', 2}}},
    {1, T::kPattern, "*_additive", {{'B', 6}}},
    {1, T::kPattern, "*_transparent", {{'B', 7}, {'D', 1}}},
    {2, T::kPrefix, "grass", {{'R', 0}}},
    {2, T::kPrefix, "hair", {{'R', 0}}},
    {2, T::kExact, "cloth", {{'R', 0}}},
    {2, T::kExact, "net", {{'R', 0}}},
    {2, T::kExact, "glass", {{'D', 1}, {'B', 11}}},
    {2, T::kExact, "shadow_caster", {{'D', 1}, {'R', 0}}},
    {2, T::kExact, "flag", {{'B', 14}, {'R', 0}}},
    {2, T::kExact, "banner", {{'R', 0}}},
    {2, T::kExact, "rope", {{'R', 0}}},
    {2, T::kExact, "leaf", {{'R', 0}}},
    {2, T::kExact, "ribbon", {{'R', 0}}},
    {2, T::kExact, "paper", {{'R', 0}}},
    {2, T::kExact, "smoke", {{'B', 11}, {'R', 0}}},
    {2, T::kExact, "opaque", {}},
    {2, T::kExact, "skinned", {}},
    {2, T::kExact, "terrain", {}},
    {2, T::kSuffix, "_nocull", {{'R', 0}}},
    {2, T::kPattern, "*_glow*", {{'B', 7}, {'D', 5}, {'R', 0}}},
    {2, T::kPattern, "*_fade*", {{'B', 7}, {'R', 0}}},
    {2, T::kExact, "overlay", {{'B', 0}}},
};

namespace {

bool rule_matches(const MaterialTechniqueRule& r, const char* name) {
    switch (r.test) {
        case T::kExact: return std::strcmp(name, r.text) == 0;
        case T::kPattern: return str_match_a(name, r.text);
        // Walks the rule text, so whatever follows the prefix in the name is ignored: "Grass_tall"
        // matches "grass", while "gra" fails when the name ends first. Only A to Z are folded,
        // independent of locale.
        case T::kPrefix: {
            if (!name[0]) return false;
            for (size_t i = 0; r.text[i]; ++i) {
                const char a = name[i], b = r.text[i];
                if (!a) return false;
                auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                if (fold(a) != fold(b)) return false;
            }
            return true;
        }
        case T::kSuffix: {
            const size_t n = std::strlen(name), m = std::strlen(r.text);
            // The length test comes first, because for a name shorter than the suffix n - m would
            // wrap and the pointer would leave the string.
            return n >= m && str_equals(name + (n - m), r.text);
        }
    }
    return false;
}

// Null means the family is unknown, its presets could not be obtained, or the index is not below
// that family's own count. The caller skips such a reference and carries on with the next.
const RenderStateBlock* preset(RenderDevice* device, MaterialPresetRef ref) {
    switch (ref.family) {
        case 'B': {
            RenderStatePresets* p = RenderStatePresets::instance(device);
            return p && ref.index < RenderStatePresets::kCount ? p->blocks[ref.index] : nullptr;
        }
        case 'D': {
            RenderStateBlock** p = DepthStatePresets::instance(device);
            return p && ref.index < DepthStatePresets::kCount ? p[ref.index] : nullptr;
        }
        case 'R': {
            RenderStateBlock** p = RasterStatePresets::instance(device);
            return p && ref.index < RasterStatePresets::kCount ? p[ref.index] : nullptr;
        }
        default: return nullptr;
    }
}

// Falls back to the given index when there is no library or the lookup gives a negative result, so
// a library without the alternative keeps its current technique.
int32_t alternative(const ShaderLibrary* library, const char* name, int32_t index) {
    const int32_t found = library ? library->find_technique(name) : -1;
    return found >= 0 ? found : index;
}

// Every occurrence of `text` in the buffer becomes the code, written over the text's first four
// characters when `in_place`, otherwise in its place (the text's length removed).
void replace_all(char* buffer, const char* text, bool in_place) {
    const size_t tn = std::strlen(text), kn = std::strlen(material_markers::kCode);
    for (char* at = std::strstr(buffer, text); at; at = std::strstr(at, text)) {
        // Works without moving the tail because the text replaced this way has the same four
        // characters as the code: "a$qqq_b" becomes "ahigh_b".
        if (in_place) {
            std::memcpy(at, material_markers::kCode, kn);
            at += kn;
            continue;
        }
        const size_t len = std::strlen(buffer);
        // `len` is at least `tn` because the text was just found, so the subtraction cannot wrap.
        // Stopping here keeps the replacements already made.
        if (len - tn + kn >= static_cast<size_t>(kSlotNameBufferSize)) return;  // the result would not fit
        // The tail moves with its terminator, and before the code is copied, so a code longer than
        // the text would not overwrite it. "wall%tier" becomes "wallhigh".
        std::memmove(at + kn, at + tn, std::strlen(at + tn) + 1);
        std::memcpy(at, material_markers::kCode, kn);
        // Continuing after the inserted code keeps it from being searched again.
        at += kn;
    }
}

}  // namespace

void material_rules_matched(const char* name, int32_t out[2]) {
    out[0] = out[1] = -1;
    if (!name) return;
    for (int32_t i = 0; i < kMaterialTechniqueRuleCount; ++i) {
        const MaterialTechniqueRule& r = kMaterialTechniqueRules[i];
        // Stages 1 and 2 map to out[0] and out[1]; another stage number in the table would index
        // outside the array.
        int32_t& slot = out[r.stage - 1];
        // The first match is kept. "grass_nocull" fits both the "grass" prefix and the later
        // "_nocull" suffix, and stage 2 reports the prefix rule.
        if (slot < 0 && rule_matches(r, name)) slot = i;
    }
}

int32_t material_rule_presets(const char* name, RenderDevice* device, const RenderStateBlock** out, int32_t room) {
    int32_t matched[2];
    material_rules_matched(name, matched);
    int32_t n = 0;
    for (int32_t stage = 0; stage < 2; ++stage) {
        if (matched[stage] < 0) continue;
        for (const MaterialPresetRef& ref : kMaterialTechniqueRules[matched[stage]].presets) {
            // Unused places in a rule's preset array are zero, so family 0 ends a short list. For
            // "water" this gives B10, then D2, then stops. When `out` is full, the break leaves
            // this stage and the next one adds nothing either.
            if (!ref.family || n >= room) break;
            if (const RenderStateBlock* b = preset(device, ref)) out[n++] = b;
        }
    }
    return n;
}

// The name must not be null and is compared exactly, case included. "skinned_hq" is swapped here
// but not by the option picker.
int32_t material_pick_variant_technique(const char* name, int32_t index, const ShaderLibrary* library) {
    if (std::strcmp(name, "skinned") == 0 || std::strcmp(name, "skinned_hq") == 0)  // V1, V2
        return alternative(library, "skinned_variant", index);                      // A1
    if (std::strcmp(name, "cloth") == 0) return alternative(library, "cloth_variant", index);  // V3 -> A2
    return index;
}

int32_t material_pick_option_technique(const char* name, int32_t index, const ShaderLibrary* library) {
    if (std::strcmp(name, "skinned") == 0) return alternative(library, "skinned_alternate", index);  // V1 -> A3
    if (std::strcmp(name, "opaque") == 0) return alternative(library, "opaque_alternate", index);    // V4 -> A4
    if (std::strcmp(name, "terrain") == 0) return alternative(library, "terrain_alternate", index);  // V5 -> A5
    return index;
}

const char* material_rewrite_slot_name(char* buffer) {
    // The in-place marker is tested first, so a name with both markers gets only that rewrite. The
    // marker is shorter than the text it triggers on: "rock$q" stays unchanged but still returns
    // "_q".
    if (std::strstr(buffer, material_markers::kInPlace)) {
        replace_all(buffer, material_markers::kInPlaceText, true);
        return material_markers::kInPlaceSuffix;
    }
    if (std::strstr(buffer, material_markers::kReplace)) {
        replace_all(buffer, material_markers::kReplaceText, false);
        return material_markers::kReplaceSuffix;
    }
    return nullptr;
}
