#pragma once
// How interactive objects change the look of their models: the highlight tint (one colour into a
// named parameter of every material, plus a render tag) and the part colours of a slot
// composite's part models (three colour parameters and one instance-colour record per material).
#include <cstdint>

class InteractiveObject;
struct InteractiveAssets;
class MaterialInstance;
class ModelInstance;
class SlotComposite;
class SetupGraph;
struct InstanceStream;
struct StyleRecord;

namespace part_styles {

inline constexpr float kByteToUnit = 1.0f / 255.0f;
inline constexpr uint8_t kDefaultColour[3] = {0x70, 0x70, 0x70};
inline constexpr const char* kHighlightParam = "highlight_colour";
inline constexpr uint16_t kHighlightTag = 0x21;
// The item colours of a placed item, in colour order; the part styles write the first and the
// third of them.
inline constexpr const char* kItemColourParams[4] = {"item_colour_0", "item_colour_1", "item_colour_2", "item_colour_3"};
inline constexpr const char* kStyleParams[3] = {"part_colour", kItemColourParams[0], kItemColourParams[2]};
// A material of one of these names takes the colour set of that index; any other the fourth.
inline constexpr const char* kMaterialClassNames[3] = {"part_shell", "part_trim", "part_inlay"};
// Unlit materials (names containing this) take the fixed record below and no parameter.
inline constexpr const char* kUnlitMaterialText = "_unlit";
inline constexpr uint8_t kFixedColourB[3] = {0x30, 0x30, 0x30};
inline constexpr uint8_t kFixedColourC[3] = {0xFF, 0xFF, 0xFF};
inline constexpr float kUnlitVector[4] = {0.5f, 0.5f, 0.5f, 1.0f};

// 0, 1 or 2 by the material's name (exact match), else 3.
int32_t material_class(const MaterialInstance& material);

// Writes (r, g, b, 1) into the parameter named `param` of the material (first match over its
// blocks), as many components as the parameter holds, and marks that block dirty. False when
// the material has no such parameter.
bool write_colour(MaterialInstance& material, const char* param, const float colour[4]);

// Children first, then the object itself when it has a model and is highlightable: the colour
// goes to colour_out (when given), the tag is set (on) or cleared (off, only after an on), and
// every material's highlight parameter takes the colour. Switching off an object that was never
// highlighted writes nothing into its materials.
void apply_highlight(InteractiveObject* object, bool on, float* colour_out, const float colour[4]);

// The part colours of a part model of a composite: the colour set of each material's class from
// the composite's current description (kDefaultColour without parts), the two fixed colours, and
// one instance record per material in `buffer` (the render model's parameter area; null or full:
// no record and instance_index 0).
void apply_part_colours(SlotComposite& composite, ModelInstance* model, InstanceStream* buffer);

// ---- texture styles of the ground ----
// Only materials whose table name ends with this take a texture style.
inline constexpr const char* kStyleSuffix = "_styled";
// The slots that take an entry of the first and the second texture list.
inline constexpr const char* kStyleListSlots[2] = {"style_texture_a", "style_texture_b"};
// The fixed extent of the ground (its shader constant; the tiling pair comes from the setup).
inline constexpr float kGroundExtent[2] = {-79.0f, 79.0f};

// A style record with the two list indices (entries outside a list bind nothing).
struct TextureStyle {
    const StyleRecord* record;
    int32_t list_a;
    int32_t list_b;
};
// The style of a graph: the record chosen by style byte 7 (none past the style table), list
// entries chosen by style bytes 6 and 8.
TextureStyle texture_style_of(const SetupGraph& graph, const InteractiveAssets* assets);
// Pair `index` of the graph's float-pair table into out; false past its end.
bool style_pair(const SetupGraph& graph, int32_t index, float out[2]);

// For a material whose table name ends with kStyleSuffix: each named slot of the record takes
// its texture, and the two list slots take the chosen list entries. Binding a texture the slot
// already holds without owning it changes nothing.
void apply_style_textures(const TextureStyle& style, MaterialInstance& material, const char* name);

// The zone's model: shown, the two ground constants set (the tiling pair only when style byte 6
// names a pair), every material styled, and a footprint marker at each numbered outline point.
void apply_ground_style(InteractiveObject& object, ModelInstance* model);

}  // namespace part_styles
