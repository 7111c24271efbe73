#pragma once
// The converters that layout documents name for images, localized text, colours, insets and
// numbers. Each converts a boxed value (and sometimes a boxed parameter) into the value a target
// property needs; `convert` answers true when it produced a result, which replaces the object in
// `out` (the old one released, the new one stored with its reference).
//
// Their types are the named converter types (fw_converters.h); the classes here give them their
// behaviour and the fields that the types' members reach.
#include <cstdint>
#include <string>

#include "objects/interaction/fw_converters.h"

// Index of each named converter type (the order of fw_named_converter_type).
enum FwNamedConverter : uint32_t {
    kFwImageNameConverter = 0,
    kFwImageNameValueConverter,
    kFwCountConverter,
    kFwFixedImageConverter,
    kFwTextureNameConverter,
    kFwLocalizedTextConverter,
    kFwLocalizedText,
    kFwBoolToIntConverter,
    kFwColorScaleConverter,
    kFwInsetsTextConverter,
    kFwBoolChoiceConverter,
    kFwOneMinusConverter,
    kFwNotConverter,
    kFwImageNameConverterB,
    kFwButtonGlyphConverter,
};

// The framework's dictionary of named image objects: lookups return a new reference or null.
// When a name is not in the dictionary, `g_fw_image_fallback` (when set) is asked and what it
// gives is kept under the name.
using FwImageFallback = FwObject* (*)(const char* name);
extern FwImageFallback g_fw_image_fallback;
FwObject* fw_image_find(const char* name);
void fw_image_add(const char* name, FwObject* image);
void fw_image_clear();

// The engine texture of a name for the texture-name converter (a new reference) or null.
using FwTextureLookup = FwObject* (*)(const char* name);
extern FwTextureLookup g_fw_texture_lookup;

// Insets from "left|top|right|bottom": leading numbers that are missing read 0, so "5" gives
// (0, 0, 0, 5).
FwInsetsValue fw_insets_from_bar_text(const char* text);
// The two numbers of "a|b" (b is 0 when there is no bar).
void fw_choice_from_text(const char* text, float* a, float* b);

// Shared shape: the named type by index.
template <uint32_t Index>
class FwNamedConverterBase : public FwValueConverter {
public:
    static FwType* type() { return fw_named_converter_type(Index); }
    FwType* get_type() const override { return type(); }
};

#define FW_IMAGE_CONVERTER(Name, Index)                                                  \
    class Name final : public FwNamedConverterBase<Index> {                               \
    public:                                                                               \
        bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override; \
    };
FW_IMAGE_CONVERTER(ImageNameConverter, kFwImageNameConverter)
FW_IMAGE_CONVERTER(ImageNameValueConverter, kFwImageNameValueConverter)
FW_IMAGE_CONVERTER(CountConverter, kFwCountConverter)
FW_IMAGE_CONVERTER(TextureNameConverter, kFwTextureNameConverter)
FW_IMAGE_CONVERTER(LocalizedTextConverter, kFwLocalizedTextConverter)
FW_IMAGE_CONVERTER(InsetsTextConverter, kFwInsetsTextConverter)
FW_IMAGE_CONVERTER(BoolChoiceConverter, kFwBoolChoiceConverter)
FW_IMAGE_CONVERTER(OneMinusConverter, kFwOneMinusConverter)
FW_IMAGE_CONVERTER(NotConverter, kFwNotConverter)
FW_IMAGE_CONVERTER(ImageNameConverterB, kFwImageNameConverterB)
FW_IMAGE_CONVERTER(ButtonGlyphConverter, kFwButtonGlyphConverter)
#undef FW_IMAGE_CONVERTER

// The image named by the converter's own name, whatever the value.
class FixedImageConverter final : public FwNamedConverterBase<kFwFixedImageConverter> {
public:
    explicit FixedImageConverter(const char* image_name);
    ~FixedImageConverter() override;
    bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override;
    NameHandle* name = nullptr;
};

// True -> a boxed int of `value`; false -> a null result. Back: null -> false, an int -> true.
class BoolToIntConverter final : public FwNamedConverterBase<kFwBoolToIntConverter> {
public:
    bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override;
    bool convert_back(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override;
    int32_t value = 0;
};

// A colour with r, g and b scaled by `factor` (alpha kept).
class ColorScaleConverter final : public FwNamedConverterBase<kFwColorScaleConverter> {
public:
    bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override;
    float factor = 1.0f;
};

// A key and a fallback: the value is the key's localized text, or the fallback when the key has
// no text of its own.
class LocalizedText final : public FwObject {
public:
    static FwType* type() { return fw_named_converter_type(kFwLocalizedText); }
    FwType* get_type() const override { return type(); }
    // A new boxed string (one reference) or null.
    FwObject* provide_value() const;
    FwString23 key;
    FwString23 fallback;
};
