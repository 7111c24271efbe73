#pragma once
// Typefaces of the framework's text engine and the text styles of its theme. A face gives glyph
// advances, the line height and ascent at a font size, and the coverage image of a glyph; faces
// are registered by name. A text style is a named entry of a theme document (`style name=Body
// font=Sans`) that names the face its texts use; a style name the theme does not hold names a
// face directly, so texts still find a face before any theme is loaded.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "objects/program/fw_element.h"

// One glyph's coverage: `width` x `height` bytes, row by row, placed with its top-left corner at
// (pen x + left, baseline + top) in canvas units, y down. An empty image draws nothing.
struct GlyphImage {
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0;
    std::vector<uint8_t> coverage;
};

// Glyph metrics and images of one typeface, in canvas units at a font size.
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual float advance(uint32_t code_point, float size) const = 0;
    virtual float line_height(float size) const = 0;
    // Distance from a line's top to its baseline.
    virtual float ascent(float size) const = 0;
    // False, with `out` left empty, for a glyph that has no ink (a space) or no image.
    virtual bool rasterize(uint32_t code_point, float size, GlyphImage* out) const = 0;
};

// A face whose every code point advances 0.5 x size and whose lines are 1.2 x size high, for
// layouts whose answers must be exact. Its ascent is the size; each glyph but the space is a full
// box, int(0.5 x size) wide and int(size) high, sitting on the baseline (none past 512 pixels, as
// for every face).
class FixedMetricFace final : public FontFace {
public:
    float advance(uint32_t, float size) const override { return 0.5f * size; }
    float line_height(float size) const override { return 1.2f * size; }
    float ascent(float size) const override { return size; }
    bool rasterize(uint32_t code_point, float size, GlyphImage* out) const override;
};

// Whether the bytes of a face file are safe to hand to the TrueType reader, which checks no
// bounds of its own: the table directory and every table it reads lie within the bytes and are
// long enough for their fields, the chosen character map stays within itself, every glyph's
// outline lies within the glyph table and within its own bytes, and composite glyphs form a
// bounded tree of valid glyphs. On failure `problem` (when given) says what is wrong. A face
// loads when all but the glyph checks pass; each glyph is checked when first drawn.
bool face_bytes_are_sound(const uint8_t* data, size_t size, std::string* problem = nullptr);

// A TrueType face read from the bytes of a font file; advances come from the font's horizontal
// metrics scaled to the pixel height `size` (the em is scaled so ascent - descent = size).
class TrueTypeFace final : public FontFace {
public:
    // Null when the bytes fail the checks of the face as a whole (face_bytes_are_sound but for
    // the glyphs' outlines) or are not a face the reader accepts; `problem` (when given) then
    // says why. A glyph whose outline is unsound draws nothing.
    static std::unique_ptr<TrueTypeFace> from_bytes(std::vector<uint8_t> bytes, std::string* problem = nullptr);
    // The same over a block of `size` bytes the face takes over (read into memory never zeroed).
    static std::unique_ptr<TrueTypeFace> from_block(std::unique_ptr<uint8_t[]> block, size_t size,
                                                    std::string* problem = nullptr);
    static std::unique_ptr<TrueTypeFace> from_file(const char* path, std::string* problem = nullptr);
    ~TrueTypeFace() override;
    // Names the face (its file, say) in what it reports; set before the face is shared.
    void set_label(std::string label);
    float advance(uint32_t code_point, float size) const override;
    float line_height(float size) const override;
    float ascent(float size) const override;
    bool rasterize(uint32_t code_point, float size, GlyphImage* out) const override;

private:
    TrueTypeFace() = default;
    // The glyph the character map gives a code point; 0 (the missing glyph) for one outside
    // Unicode or a glyph index the face does not have.
    int glyph_of(uint32_t code_point) const;
    // Whether the glyph's outline is safe to hand to the reader, checked on first use and kept;
    // when it is, `points` is its flattened-point count, its components' included. An unsound
    // glyph is reported once, as an engine error.
    bool glyph_is_sound(int glyph, uint32_t* points) const;
    struct Impl;
    // Checks the bytes the impl holds and completes the face; null (the impl freed) when refused.
    static std::unique_ptr<TrueTypeFace> build(std::unique_ptr<Impl> impl, std::string* problem);
    std::unique_ptr<Impl> impl_;
};

// Faces by name. The registry does not own the faces.
namespace font_faces {
void add(const char* name, const FontFace* face);
void remove(const char* name);
const FontFace* find(const char* name);
}  // namespace font_faces

// Decodes one UTF-8 code point at text[i] (advancing i); false on a malformed sequence.
bool utf8_next(const char* text, size_t length, size_t& i, uint32_t& code_point);
bool utf8_is_valid(const char* text, size_t length);

// A named text style of a theme: the face its texts are drawn with. It draws nothing itself.
class FwTextStyle final : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwHeldSymbol font;
};

// The style the application dictionary (with its merged theme dictionaries) holds under `name`,
// borrowed; null when there is no dictionary, no entry or the entry is not a text style.
FwTextStyle* fw_find_text_style(const char* name);
// The face texts of a style use: the font of the style object when it has one that is
// registered, else the face registered under the style's own name; null when neither.
const FontFace* fw_text_face(const FwTextStyle* style, const char* style_name);
