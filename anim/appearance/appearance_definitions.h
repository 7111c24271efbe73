#pragma once
// What a rebuild reads of the appearance definitions: per variant the material definitions with
// their script callbacks (registry references, -1 = none) and parameter groups, and the two morph
// lists.
#include <cstdint>
#include <string>
#include <vector>

#include "anim/appearance/character_appearance.h"

// The interned name that stands for no name: a names callback returning it hides the material.
extern NameHandle* g_none_name;

enum ParameterKind : int32_t { kParameterTexture = 0, kParameterVector = 1, kParameterScalar = 2 };

struct ParameterItem {
    int32_t kind = kParameterTexture;
    NameHandle* name = nullptr;
    NameHandle* composite_marker = nullptr;  // non-empty: the binding uses the composite texture
    uint8_t format_selector = 0;
    int32_t texture_source = -1;  // a function or a string
    int32_t value_function = -1;
    int32_t size_function = -1;
    int32_t custom_name_function = -1;
};

struct ParameterGroup {
    NameHandle* name = nullptr;
    std::vector<ParameterItem> items;
};

struct MaterialDefinition {
    NameHandle* name = nullptr;
    int32_t names_function = -1;
    int32_t context_function = -1;
    std::vector<ParameterGroup> groups;
};

struct AppearanceDefinitions {
    std::vector<std::vector<MaterialDefinition>> variants;
    std::vector<MorphSource> morphs;            // the normal list
    std::vector<MorphSource> alternate_morphs;  // when text A satisfies the alternate-morph key
    // The text keys these definitions read: a switch to other definitions drops the entries of
    // the keys only these know (an empty list claims no key).
    std::vector<NameHandle*> text_keys;
    // The compositor's layer list: a registry reference of a list of {kind = integer, functions =
    // {name = function}} (-1: none, and a refresh adds no layer).
    int32_t layer_list = -1;
    // The texture layer definitions by texture name: registry references of the values handed to
    // the texture jobs of requests for that texture.
    struct TextureLayer {
        NameHandle* texture_name;
        int32_t definition;
    };
    std::vector<TextureLayer> texture_layers;
    // The registry references of the script morph sources these definitions entered in the
    // parameter registry.
    std::vector<int32_t> morph_source_functions;

    bool reads_key(const uint8_t* key, uint32_t length) const;
    // For definitions that own what they hold (made from a script table): every name released and
    // every callback reference freed in L.
    void release(lua_State* L);
    // The registry reference of the texture's layer definition, -1 when it has none.
    int32_t texture_layer(const NameHandle* texture_name) const;
};

// Converts a text read by `from` into one for `to`: the tag and the entries of every key that `to`
// reads or that `from` does not claim.
void appearance_text_convert(const AppearanceText& in, const AppearanceDefinitions& from,
                             const AppearanceDefinitions& to, AppearanceText* out);

// Fills `out` (empty) from a definitions table at `table`:
//   { variants = { { {name =, names = fn, context = fn, groups = { {name =, items = { {kind = 0..2,
//     name =, composite =, format = 0..255, texture = fn or string, value = fn, size = fn,
//     custom_name = fn} } } } } } },
//     morphs = { {morph =, source =} }, alternate_morphs = {...}, text_keys = {"key", ...},
//     overlay = { {kind = integer, functions = {name = function}} },
//     texture_layers = { [texture name] = definition },
//     morph_sources = { [tag] = { [source name] = function(text_a, text_b) return weight end } } }
// Raises nothing and leaves the stack as it was: false, with `out` released and the reason in
// `error`, for a malformed table. Callback references live in L's registry.
bool appearance_definitions_from_table(lua_State* L, int table, AppearanceDefinitions* out, std::string* error);

// Set by the game's settings: rebuilds made by scripts compute no morph weights.
extern bool g_appearance_morphs_off;

// Text keys the rebuild reads of text A.
constexpr const char* kModelNameKey = "model";
constexpr const char* kDefaultModelName = "character";
constexpr const char* kNoNamesKey = "no_names";
constexpr const char* kAlternateMorphKey = "alt_morphs";
// The integers handed to the callbacks, chosen by the context slot (clamped to the table).
constexpr int32_t kAppearanceContextIntegers[] = {0, 1, 2, 4};
// The keys of the definitions table that hold the layer list and the texture layer definitions.
constexpr const char* kLayerListKey = "overlay";
constexpr const char* kTextureLayersKey = "texture_layers";
constexpr const char* kMorphSourcesKey = "morph_sources";
