#pragma once
// Test writers for the interface skin: font-list buffers, Lua skin tables by entry name, and a
// texture service whose handles load when the test says so.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/named_texture_desc.h"
#include "script/binding/named_resource_service.h"

// A font list: int32 0 at +0, the count at +4, then {name[64], int32 base size} records.
inline std::vector<uint8_t> write_font_list(const std::vector<std::pair<std::string, int32_t>>& fonts,
                                            int32_t count_override = -1) {
    std::vector<uint8_t> out(8 + fonts.size() * 68, 0);
    const int32_t count = count_override >= 0 ? count_override : static_cast<int32_t>(fonts.size());
    std::memcpy(out.data() + 4, &count, 4);
    for (size_t i = 0; i < fonts.size(); ++i) {
        uint8_t* record = out.data() + 8 + i * 68;
        std::memcpy(record, fonts[i].first.data(), fonts[i].first.size() < 64 ? fonts[i].first.size() : 64);
        std::memcpy(record + 64, &fonts[i].second, 4);
    }
    return out;
}

// "name = {a, b, c, d}, ..." for a Lua table constructor.
inline std::string lua_skin_table(const std::vector<std::pair<std::string, std::vector<double>>>& entries) {
    std::string out = "{";
    for (const auto& [name, values] : entries) {
        out += name + " = {";
        for (double v : values) out += std::to_string(v) + ",";
        out += "},";
    }
    return out + "}";
}

class TestTexture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return loaded; }
    bool loaded = false;
};

// Hands out one handle per name; a handle turns loaded when `load` is called for its name.
class TestTextureService final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        auto& slot = textures[name];
        if (!slot) {
            slot = std::make_unique<TestTexture>();
            slot->name = name;
            slot->owner = this;
        }
        ++slot->references;
        return slot.get();
    }
    void release(NamedResourceHandle* handle) override { --handle->references; }
    void load(const char* name) { textures.at(name)->loaded = true; }
    // Made textures are acquired under their name; the last description is kept for reading.
    NamedResourceHandle* create_texture(const NamedTextureDesc& d) override {
        made = d;
        return acquire(d.name ? d.name->c_str() : "");
    }
    NamedTextureDesc made;
    int32_t references(const char* name) const {
        auto it = textures.find(name);
        return it == textures.end() ? 0 : it->second->references;
    }
    std::map<std::string, std::unique_ptr<TestTexture>> textures;
};
