#pragma once
// A short text of at most 128 characters, set directly or taken from a named resource that loads
// in the background. Its first word, interned, is the user's name in online requests.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

class TextResourceLayer;
struct LuaBoundClass;
extern LuaBoundClass g_resource_text_class;

// The reference to a named resource: an opaque handle of the layer that gave it, a word, its
// size and whether the reference is owned (and must go back to the layer).
struct ResourceRef {
    void* handle;
    uint64_t word;
    int32_t size;
    uint8_t owned;
    uint8_t pad[3];
    TextResourceLayer* layer;
};
static_assert(sizeof(ResourceRef) == 32);

// The temporary record of a lookup: the reference, a view of the resource's current bytes and
// two further words.
struct ResourceLookup {
    ResourceRef ref;
    const char* data;
    int32_t length;
    uint64_t info_word;
    int32_t info_int;
};

// The resource layer: a lookup by key in a source and a state query (1 = loaded) with the bytes
// of a loaded resource.
class TextResourceLayer {
public:
    virtual ~TextResourceLayer() = default;
    // Fills `out` (ref, data view, words); false when the source has no such resource.
    virtual bool lookup(const void* source, const char* key, uint32_t flags, ResourceLookup* out) = 0;
    virtual int32_t state(const ResourceRef& ref) = 0;
    // The loaded bytes of a resource (null when none).
    virtual const char* bytes(const ResourceRef& ref, int32_t* length) = 0;
    virtual void release(ResourceRef& ref) = 0;
};

struct ResourceText {
    static constexpr int32_t kTextBytes = 128;
    static constexpr const char* kResourceKey = "user_display_name";

    ResourceRef resource;
    char* data;  // the resource's bytes as copied at construction, on the engine heap
    int32_t data_length;
    uint8_t data_owned;
    uint64_t info_word;
    int32_t info_int;
    char text[kTextBytes];  // zero-padded; not terminated when full

    ResourceText(TextResourceLayer* layer, const void* source);
    ResourceText(const ResourceText&) = delete;
    ResourceText& operator=(const ResourceText&) = delete;
    ~ResourceText();

    // Copies at most 128 characters and zero-fills the rest.
    void set_text(const NameArg& name);
    // Copies the loaded resource into the text when its state is 1; whether the state is not 0.
    bool refresh();
};
static_assert(sizeof(ResourceText) == 192);
static_assert(offsetof(ResourceText, data) == 32 && offsetof(ResourceText, info_word) == 48 &&
              offsetof(ResourceText, text) == 60);

// The text up to its first space (a space at the start does not cut), interned; a new reference.
NameHandle* format_first_word_name(const ResourceText& record);
