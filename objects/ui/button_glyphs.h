#pragma once
// Button glyph paths: the image that stands for an engine button code (0-83), from the image set
// of the device family in use. Family mode 0 chooses automatically from the input service's
// last-device byte and the device list; modes 1-4 force the sets A, C, D and E. Within the
// keyboard family a sub-kind (the input service's keyboard kind) picks alternative images.
#include <cstdint>

#include "platform/input/device_list.h"
#include "script/binding/name_handle.h"

class UiInputService;

// The services the glyph lookup reads (null: absent).
struct UiGlyphServices {
    const DeviceList* devices;
    const UiInputService* input;
};
extern UiGlyphServices g_ui_glyph_services;

// The image sets' prefixes A-E and the path pattern "ui/glyphs/<prefix>/<image>".
extern const char* const kUiGlyphPrefixes[5];
// The prefix the last lookup chose (A before the first).
const char* ui_glyph_last_prefix();

// Writes the code's image path into `path` (empty when the code has no image) and returns its
// text; `out_flag` is 1 for codes 35 and 36, else 0.
const char* button_glyph_path(uint8_t code, PathString* path, uint8_t* out_flag);
