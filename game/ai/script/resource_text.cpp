// Resource text: construction from the resource layer, the text setters, the first word and the
// script class.
#include "game/ai/script/resource_text.h"

#include <cstdlib>
#include <cstring>

#include "script/binding/lua_class.h"

// Holds a text of fixed size beside a resource reference and a private copy of the resource's
// bytes. The constructor looks the resource up and fills the reference, the copy and the info
// fields, but leaves the text blank. The text comes later, from set_text or from refresh once the
// layer reports the resource as loaded, and scripts can read its first word.
LuaBoundClass g_resource_text_class;

namespace {
// Longer input is cut and shorter input padded with zeros: 5 characters leave 123 zero bytes,
// while 128 or more fill the field and leave no terminator.
void copy_text(char* text, const char* chars, size_t length) {
    if (length > ResourceText::kTextBytes) length = ResourceText::kTextBytes;
    if (length > 0) std::memcpy(text, chars, length);
    std::memset(text + length, 0, ResourceText::kTextBytes - length);
}
}  // namespace

ResourceText::ResourceText(TextResourceLayer* layer, const void* source) {
    // Zeroing comes first, so that after a failed lookup the destructor finds nothing owned.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    ResourceLookup found{};
    if (!layer || !layer->lookup(source, kResourceKey, 0, &found)) return;
    resource = found.ref;
    resource.layer = layer;
    if (found.data && found.length > 0) {
        data = static_cast<char*>(std::malloc(static_cast<size_t>(found.length)));
        // If the allocation fails, the record keeps its reference and info fields but has no data,
        // a length of 0 and no ownership mark.
        if (data) {
            std::memcpy(data, found.data, static_cast<size_t>(found.length));
            data_length = found.length;
            data_owned = 1;
        }
    }
    info_word = found.info_word;
    info_int = found.info_int;
}

ResourceText::~ResourceText() {
    if (data_owned) std::free(data);
    if (resource.owned && resource.layer) resource.layer->release(resource);
}

// A name without characters clears the text.
void ResourceText::set_text(const NameArg& name) {
    const char* chars = name.c_str();
    copy_text(text, chars ? chars : "", chars ? name.length() : 0);
}

bool ResourceText::refresh() {
    if (!resource.layer) return false;
    const int32_t state = resource.layer->state(resource);
    // Only state 1 rewrites the text. Another nonzero state, such as 11, also returns true but
    // leaves the old text in place.
    if (state == 1) {
        int32_t length = 0;
        const char* bytes = resource.layer->bytes(resource, &length);
        copy_text(text, bytes ? bytes : "", bytes && length > 0 ? static_cast<size_t>(length) : 0);
    }
    return state != 0;
}

// The caller receives a name reference and must release it.
NameHandle* format_first_word_name(const ResourceText& record) {
    // The text may fill all 128 bytes without a terminator: format it with its length.
    const void* end = std::memchr(record.text, 0, ResourceText::kTextBytes);
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - record.text) : ResourceText::kTextBytes;
    PathString buffer;
    buffer.init();
    buffer.format("%.*s", length, record.text);
    uint32_t cut = static_cast<uint32_t>(buffer.length);
    const char* space = static_cast<const char*>(std::memchr(buffer.data, ' ', cut));
    // A space at the very start does not cut: "red team" gives "red", but " red team" is kept
    // whole.
    if (space && space > buffer.data) cut = static_cast<uint32_t>(space - buffer.data);
    return StringPool::instance().intern(buffer.data, cut);
}

namespace {
int first_word(lua_State* L) {
    const ResourceText* record = lua_self<ResourceText>(L, g_resource_text_class);
    NameHandle* name = format_first_word_name(*record);
    // Lua copies the characters, so the name can be released only after this push.
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}
const LuaMethod kResourceTextMethods[] = {{"first_word", first_word}};
const LuaConstant kResourceTextConstants[] = {{"state_none", 0}, {"state_idle", 0}, {"state_loaded", 1}, {"state_failed", 11}};
const LuaClassSpec kResourceTextClass{.name = "ResourceText",
                                      .bound = &g_resource_text_class,
                                      .alignment = 8,
                                      .methods = kResourceTextMethods,
                                      .constants = kResourceTextConstants};
LUA_REGISTER_CLASS(kResourceTextClass);
}  // namespace
