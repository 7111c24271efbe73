#pragma once
// What a rebuild reads of the appearance definitions: per variant the material definitions with
// their script callbacks (registry references, -1 = none) and parameter groups, and the two morph
// lists.
#include <cstdint>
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
};

// Text keys the rebuild reads of text A.
constexpr const char* kModelNameKey = "model";
constexpr const char* kDefaultModelName = "character";
constexpr const char* kNoNamesKey = "no_names";
constexpr const char* kAlternateMorphKey = "alt_morphs";
// The integers handed to the callbacks, chosen by the context slot (clamped to the table).
constexpr int32_t kAppearanceContextIntegers[] = {0, 1, 2, 4};
