#pragma once
// The setup scene's part helper: it names the resources of a group's parts from the descriptions
// and their ring neighbours, holds the geometry of the twenty parts while a scene bakes it, and
// reports when its own data is present. It reads a description's stored integers by their
// position in the record's byte form.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/records/interactive_desc.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

// What the object is built from: the names of the four parameter slots and the names of item ids.
struct InteractiveObjectSetup {
    std::string slot_names[4];
    struct ItemName {
        int32_t id;
        std::string name;
    };
    std::vector<ItemName> item_names;
};

class SetupSceneParts {
public:
    // Positions of the description's stored integers (bytes 1 to 84) that the scene reads.
    enum Word : int32_t {
        kKind = 0,
        kStyle,
        kSubPartCount,
        kVariantFlag,
        kVariantValue,
        kCompositeCount,
        kCountA,
        kCountB,
        kFourthPart,
        kNeighbourKind,
        kNeighbourVariant,
        kNeighbourValue,
        kMarker,
        kMarkerNumber,
        kModeA,
        kModeB,
    };
    static int32_t word(const InteractiveObjectDesc& d, Word w) { return d.stored_int(w); }
    static constexpr int32_t kPartCount = 20;
    static constexpr size_t kPartBufferBytes = 256 * 1024;
    static constexpr size_t kGeometryBytes = 5 * 1024 * 1024;
    static constexpr size_t kNameCapacity = 261;

    SetupSceneParts(void* context, void* second_context, const InteractiveObjectSetup& setup)
        : context_(context), second_(second_context), setup_(setup) {
        for (PartBuffer& b : parts_) b.data = static_cast<uint8_t*>(allocate(kPartBufferBytes));
        geometry_ = static_cast<uint8_t*>(allocate(kGeometryBytes));
    }
    ~SetupSceneParts() { release_resources(); }
    SetupSceneParts(const SetupSceneParts&) = delete;
    SetupSceneParts& operator=(const SetupSceneParts&) = delete;

    bool is_loaded() const { return loaded_ && geometry_ != nullptr; }
    // The scene context and the second context the object was built from.
    void* context() const { return context_; }
    void* second_context() const { return second_; }
    void set_loaded(bool loaded) { loaded_ = loaded; }

    // The lower-case name of the slot's entry (empty when none), cut to the buffer.
    void matching_name(int32_t slot, char (&out)[kNameCapacity]) const {
        out[0] = 0;
        const char* name = slot >= 0 && slot < 4 ? setup_.slot_names[slot].c_str() : "";
        size_t n = 0;
        for (; name[n] && n + 1 < kNameCapacity; ++n) out[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
        out[n] = 0;
    }
    // The name of an item id, or null.
    const char* item_name(int32_t id) const {
        for (const auto& e : setup_.item_names)
            if (e.id == id) return e.name.c_str();
        return nullptr;
    }

    // Name texts from the fixed tables.
    static const char* kind_name(int32_t kind) {
        static const char* const k[] = {"plain", "wall", "rail", "stand", "screen", "board", "gate", "post"};
        return k[static_cast<uint32_t>(kind) % 8];
    }
    static const char* style_name(int32_t style) {
        static const char* const s[] = {"a", "b", "c", "d", "e"};
        return s[static_cast<uint32_t>(style) % 5];
    }
    static const char* part_name(int32_t marker) {
        static const char* const p[] = {"flag", "lamp", "sign", "pole"};
        return p[static_cast<uint32_t>(marker) % 4];
    }
    static void compose_name(char* out, size_t n, const InteractiveObjectDesc& d) {
        std::snprintf(out, n, "%s_%s", kind_name(word(d, kKind)), style_name(word(d, kStyle)));
    }
    static void kind_style_name(char* out, size_t n, int32_t kind, int32_t style) {
        std::snprintf(out, n, "%s_%s", kind_name(kind), style_name(style));
    }
    static void variant_style_name(char* out, size_t n, int32_t variant, int32_t style) {
        std::snprintf(out, n, "v%d_%s", static_cast<int>(variant), style_name(style));
    }
    // A value from the description and its neighbours, by their mode fields: mode 1 takes the
    // predecessor's, mode 2 the successor's, anything else the description's own.
    static int32_t pick_value(const InteractiveObjectDesc& d, const InteractiveObjectDesc& p, const InteractiveObjectDesc& nx) {
        const int32_t mode = word(d, kModeA);
        const InteractiveObjectDesc& from = mode == 1 ? p : mode == 2 ? nx : d;
        return word(from, kCountA);
    }
    // Texts of a description's sub-part k.
    static void write_part_text_a(char* out, size_t n, const InteractiveObjectDesc& d, const InteractiveObjectDesc& p,
                                  const InteractiveObjectDesc& nx, int32_t k) {
        std::snprintf(out, n, "part/%s_%d_%d_%d_a", kind_name(word(d, kKind)),
                      static_cast<int>(word(p, kKind)),
                      static_cast<int>(word(nx, kKind)), static_cast<int>(k));
    }
    static void write_part_text_b(char* out, size_t n, const InteractiveObjectDesc& d, const InteractiveObjectDesc& p,
                                  const InteractiveObjectDesc& nx, int32_t k) {
        std::snprintf(out, n, "part/%s_%d_%d_%d_b", kind_name(word(d, kKind)),
                      static_cast<int>(word(p, kKind)),
                      static_cast<int>(word(nx, kKind)), static_cast<int>(k));
    }
    static void write_part_text_c(char* out, size_t n, const InteractiveObjectDesc& d, int32_t k) {
        std::snprintf(out, n, "part/%s_v%d", kind_name(word(d, kKind)), static_cast<int>(k));
    }
    static void write_part_text_d(char* out, size_t n, const InteractiveObjectDesc& d) {
        std::snprintf(out, n, "part/%s_top", kind_name(word(d, kKind)));
    }

    // One vertex per sub-part (at least one) at the placement's translation, into the part's
    // buffer: {count, then x, y, z per vertex}.
    void build_part_geometry(const QuatTransform& placement, const InteractiveObjectDesc& d, int32_t part) {
        if (part < 0 || part >= kPartCount || !parts_[part].data) return;
        int32_t n = word(d, kSubPartCount);
        if (n < 1) n = 1;
        const size_t room = (kPartBufferBytes - 4) / 12;
        if (static_cast<size_t>(n) > room) n = static_cast<int32_t>(room);
        uint8_t* b = parts_[part].data;
        std::memcpy(b, &n, 4);
        for (int32_t k = 0; k < n; ++k) {
            const float v[3] = {placement.translation[0] + static_cast<float>(k), placement.translation[1],
                                placement.translation[2]};
            std::memcpy(b + 4 + 12 * static_cast<size_t>(k), v, 12);
        }
        parts_[part].size = 4 + 12 * static_cast<uint32_t>(n);
    }
    // Empties the geometry buffer and copies the part runs into it, after a length prefix.
    void clear_geometry() {
        if (!geometry_) return;
        uint32_t at = 4;
        for (const PartBuffer& p : parts_) {
            if (!p.data || !p.size || at + p.size > kGeometryBytes) continue;
            std::memcpy(geometry_ + at, p.data, p.size);
            at += p.size;
        }
        geometry_size_ = at;
        const uint32_t length = at - 4;
        std::memcpy(geometry_, &length, 4);
    }
    const uint8_t* geometry() const { return geometry_; }
    uint32_t geometry_size() const { return geometry_size_; }
    uint32_t part_size(int32_t part) const { return parts_[part].size; }
    bool part_buffer_held(int32_t part) const { return parts_[part].data != nullptr; }

    // Frees the geometry buffer and the part buffers.
    void free_buffers() {
        for (PartBuffer& p : parts_) {
            engine_heap().free(p.data);
            p = PartBuffer{};
        }
        engine_heap().free(geometry_);
        geometry_ = nullptr;
        geometry_size_ = 0;
    }
    void release_resources() { free_buffers(); }

private:
    struct PartBuffer {
        uint8_t* data = nullptr;
        uint32_t size = 0;
    };
    static void* allocate(size_t n) {
        void* p = engine_heap().allocate(n);
        if (!p) fatal_error();
        return p;
    }

    void* context_;
    void* second_;
    InteractiveObjectSetup setup_;
    PartBuffer parts_[kPartCount];
    uint8_t* geometry_ = nullptr;
    uint32_t geometry_size_ = 0;
    bool loaded_ = true;
};
