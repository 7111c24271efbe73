// Typefaces and text styles; TrueType metrics and glyph images are read with stb_truetype.
#include "objects/ui/fw_text_faces.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "objects/core/fw_resources.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

bool FixedMetricFace::rasterize(uint32_t code_point, float size, GlyphImage* out) const {
    *out = GlyphImage{};
    if (code_point == ' ' || !(size > 0.0f)) return false;
    out->width = static_cast<int32_t>(0.5f * size);
    out->height = static_cast<int32_t>(size);
    if (out->width <= 0 || out->height <= 0) {
        *out = GlyphImage{};
        return false;
    }
    out->top = -out->height;
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 255);
    return true;
}

struct TrueTypeFace::Impl {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    float units_per_height = 1.0f;  // ascent - descent in font units
    float ascent = 0.0f;
    float line_gap = 0.0f;
};

std::unique_ptr<TrueTypeFace> TrueTypeFace::from_bytes(std::vector<uint8_t> bytes) {
    if (bytes.size() < 12) return nullptr;
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || static_cast<size_t>(offset) >= bytes.size()) return nullptr;
    std::unique_ptr<TrueTypeFace> face(new TrueTypeFace());
    face->impl_ = std::make_unique<Impl>();
    face->impl_->bytes = std::move(bytes);
    if (!stbtt_InitFont(&face->impl_->info, face->impl_->bytes.data(), offset)) return nullptr;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->impl_->info, &ascent, &descent, &gap);
    if (ascent - descent <= 0) return nullptr;
    face->impl_->units_per_height = static_cast<float>(ascent - descent);
    face->impl_->ascent = static_cast<float>(ascent);
    face->impl_->line_gap = static_cast<float>(gap);
    return face;
}

std::unique_ptr<TrueTypeFace> TrueTypeFace::from_file(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return from_bytes(std::move(bytes));
}

TrueTypeFace::~TrueTypeFace() = default;

float TrueTypeFace::advance(uint32_t code_point, float size) const {
    int adv = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(code_point), &adv, &bearing);
    return static_cast<float>(adv) * size / impl_->units_per_height;
}

float TrueTypeFace::line_height(float size) const {
    return (impl_->units_per_height + impl_->line_gap) * size / impl_->units_per_height;
}

float TrueTypeFace::ascent(float size) const { return impl_->ascent * size / impl_->units_per_height; }

namespace {
// Glyph images are at most this many pixels on a side; larger sizes are not rasterized.
constexpr int32_t kMaxGlyphSide = 512;
}  // namespace

bool TrueTypeFace::rasterize(uint32_t code_point, float size, GlyphImage* out) const {
    *out = GlyphImage{};
    if (!(size > 0.0f) || size > static_cast<float>(kMaxGlyphSide)) return false;
    const float scale = size / impl_->units_per_height;
    const int cp = static_cast<int>(code_point);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&impl_->info, cp, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxGlyphSide || y1 - y0 > kMaxGlyphSide) return false;
    out->width = x1 - x0;
    out->height = y1 - y0;
    out->left = x0;
    out->top = y0;
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    stbtt_MakeCodepointBitmap(&impl_->info, out->coverage.data(), out->width, out->height, out->width, scale, scale, cp);
    return true;
}

namespace font_faces {
namespace {
std::mutex g_faces_lock;
std::map<std::string, const FontFace*>& faces() {
    static std::map<std::string, const FontFace*> table;
    return table;
}
}  // namespace
void add(const char* name, const FontFace* face) {
    std::lock_guard<std::mutex> hold(g_faces_lock);
    faces()[name] = face;
}
void remove(const char* name) {
    std::lock_guard<std::mutex> hold(g_faces_lock);
    faces().erase(name);
}
const FontFace* find(const char* name) {
    std::lock_guard<std::mutex> hold(g_faces_lock);
    auto it = faces().find(name ? name : "");
    return it == faces().end() ? nullptr : it->second;
}
}  // namespace font_faces

bool utf8_next(const char* text, size_t length, size_t& i, uint32_t& code_point) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    int extra;
    uint32_t cp;
    if (b0 < 0x80) {
        code_point = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= length) return false;
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    code_point = cp;
    i += extra + 1;
    return true;
}

bool utf8_is_valid(const char* text, size_t length) {
    size_t i = 0;
    uint32_t cp;
    while (i < length)
        if (!utf8_next(text, length, i, cp)) return false;
    return true;
}

FwType* FwTextStyle::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextStyle", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwElement::type()); });
}
static const FwTypeRegistration s_text_style_type([] { FwTextStyle::type(); });

FwTextStyle* fw_find_text_style(const char* name) {
    if (!g_app_resources || !name || !*name) return nullptr;
    return fw_cast<FwTextStyle>(g_app_resources->find(name));
}

const FontFace* fw_text_face(const FwTextStyle* style, const char* style_name) {
    if (style && style->font != kFwNoSymbol)
        if (const FontFace* face = font_faces::find(fw_symbol_text(style->font))) return face;
    return font_faces::find(style_name);
}
