#pragma once
// The fixed names that steer material binding, each list written once: the technique rules that
// choose render-state presets by a technique's library name (two stages, the first matching rule
// of each stage applies), the alternative techniques of variant instances and of the alternate
// option, the option names of the option pass, the static layer masks it may clear, and the
// slot-name markers that select a texture variant and its path suffix.
#include <cstdint>

class RenderDevice;
struct ShaderLibrary;
struct RenderStateBlock;

enum class MaterialNameTest : uint8_t {
    kExact,    // byte equality
    kPattern,  // str_match_a
    kPrefix,   // begins with the text, letters without case; an empty name never matches
    kSuffix,   // the name's last characters equal the text
};

struct MaterialPresetRef {
    char family;  // 'B' blend, 'D' depth, 'R' rasterizer; 0 ends the list
    uint8_t index;
};

struct MaterialTechniqueRule {
    uint8_t stage;  // 1 or 2
    MaterialNameTest test;
    const char* text;
    MaterialPresetRef presets[3];
};

inline constexpr int32_t kMaterialTechniqueRuleCount = 27;
extern const MaterialTechniqueRule kMaterialTechniqueRules[kMaterialTechniqueRuleCount];

// The rule of each stage that a library technique name matches (-1: none).
void material_rules_matched(const char* name, int32_t out[2]);
// Appends the presets the rules choose for the name, in rule order, to `out` (room entries at
// most); returns the number appended. Presets are built on first use.
int32_t material_rule_presets(const char* name, RenderDevice* device, const RenderStateBlock** out, int32_t room);

// Variant instances: names V1 or V2 take technique A1, V3 takes A2; the alternate option (O0):
// V1 takes A3, V4 A4, V5 A5. Otherwise, or when the alternative is not in the library, `index`.
int32_t material_pick_variant_technique(const char* name, int32_t index, const ShaderLibrary* library);
int32_t material_pick_option_technique(const char* name, int32_t index, const ShaderLibrary* library);

namespace material_names {
inline constexpr const char* kAlternateOption = "alternate";      // O0
inline constexpr const char* kTwoSidedOption = "two_sided";       // O1: appends R0
inline constexpr const char* kSkippedOptionText = "editor_";      // O2: options holding it are skipped
inline constexpr const char* kKeepLayersOption = "keep_layers";   // O3
inline constexpr const char* kNoFlagOption = "no_highlight";      // O4: clears flags bit 0
inline constexpr const char* kTintedOption = "tinted";            // O5: also turns on O6
inline constexpr const char* kTintOption = "tint";                // O6
inline constexpr const char* kKeepLayersTechnique = "water";      // N5: keeps its layers
}  // namespace material_names

// Layers the option pass clears unless a technique or option keeps them.
inline constexpr uint32_t kMaterialStaticLayerMasks[3] = {1u << 4, 1u << 5, 1u << 6};

// Rewrites a copied slot name (a buffer of 261 characters) by its markers: with M1 present every
// M2 is overwritten in place by the 4-character code; otherwise with M3 present every 5-character
// M4 is replaced by the code. Returns the path suffix of the marker that applied, or null.
inline constexpr int32_t kSlotNameBufferSize = 261;
const char* material_rewrite_slot_name(char* buffer);
namespace material_markers {
inline constexpr const char* kInPlace = "$q";       // M1
inline constexpr const char* kInPlaceText = "$qqq";  // M2 (4 characters)
inline constexpr const char* kReplace = "%t";       // M3
inline constexpr const char* kReplaceText = "%tier";  // M4 (5 characters)
inline constexpr const char* kCode = "high";        // K
inline constexpr const char* kInPlaceSuffix = "_q";  // S1
inline constexpr const char* kReplaceSuffix = "_t";  // S2
}  // namespace material_markers
