#pragma once
// Loaders that read shader libraries and vertex-format libraries by name through the file-read
// service, poll the reads and register the libraries with the device; and writers that produce
// library files (tools and tests build their own libraries with them).
#include <cstdint>
#include <string>
#include <vector>

#include "render/file_read_contract.h"
#include "render/shader_library.h"

struct ArenaScope;

// What a loader reads through and registers with.
struct LibraryLoaderOwner {
    RenderDevice* device;
    FileReadService* files;
};

struct LibraryLoadRecord;

class ShaderBlobLoader {
public:
    explicit ShaderBlobLoader(LibraryLoaderOwner owner) : owner_(owner) {}
    virtual ~ShaderBlobLoader();
    ShaderBlobLoader(const ShaderBlobLoader&) = delete;
    ShaderBlobLoader& operator=(const ShaderBlobLoader&) = delete;

    // Starts loading a named library; the library lives until the arena scope ends. False when
    // the name is unknown or the read cannot start.
    bool begin_load(ArenaScope* arena, const char* name);
    // Polls every pending read: completed ones create their library, failed ones are dropped.
    void finish_loads();
    uint32_t pending_count() const;
    static const char* type_info();
    // Run when the arena scope ends: releases the library and the record's buffers.
    static void cleanup(void* record);

    // Slot of the library of the most recently completed load, -1 none.
    int32_t last_slot() const { return last_slot_; }

protected:
    virtual bool complete(LibraryLoadRecord* record);
    static void unlink_record(LibraryLoadRecord* record);
    LibraryLoaderOwner owner_;
    LibraryLoadRecord* pending_ = nullptr;
    int32_t last_slot_ = -1;
    bool vertex_formats_ = false;
};

class VertexFormatLibraryLoader : public ShaderBlobLoader {
public:
    explicit VertexFormatLibraryLoader(LibraryLoaderOwner owner) : ShaderBlobLoader(owner) { vertex_formats_ = true; }
    static void unload(void* record);

protected:
    bool complete(LibraryLoadRecord* record) override;
};

// ---- Writers ----

struct LibraryFile {
    std::vector<uint8_t> header;
    std::vector<uint8_t> data;
    // The library as a loose blob file: the blob tag, the record {type, header size, 0, data
    // size} (what the loaders read the two parts by), the header part, then the data part.
    std::vector<uint8_t> blob_file(uint32_t type) const;
};

class ShaderLibraryWriter {
public:
    struct Layout {
        std::string name;
        uint32_t register_slot;
        uint32_t buffer_index;
        std::vector<std::pair<std::string, uint32_t>> parameters;  // name, byte offset
        std::vector<uint32_t> components = {};  // per parameter, 1 to 4 (missing: one component)
    };
    struct Group {
        std::string name;
        uint32_t group_index;
        std::vector<std::pair<std::string, uint32_t>> slots;  // name, shader slot
    };
    struct Technique {
        std::string name;
        std::vector<std::vector<ShaderVariant>> passes;
        std::vector<Layout> layouts;
        std::vector<Group> groups;
        // Option records {kind, name, feature bit}; kind 1 marks a material option.
        struct Option {
            uint32_t kind;
            std::string name;
            uint32_t bit;
        };
        std::vector<Option> options;
        // Serialized state after the technique reference (empty: only the reference).
        uint32_t state_flags = 0;
        std::vector<uint32_t> state_words;
    };

    uint32_t library_id = 0x4C494231;

    uint32_t add_shader(uint32_t stage, std::vector<uint8_t> bytecode);
    // Shader slots of the program hold stage-list indices (-1 none).
    uint32_t add_program(const GraphicsProgram& program);
    uint32_t add_compute_program(const ComputeProgram& program);
    uint32_t add_constant_buffer(uint32_t flags, std::vector<uint8_t> contents);
    uint32_t add_sampler(const gpu::SamplerDesc& desc);
    void add_technique(Technique technique, bool compute = false);

    // Techniques are stored sorted by name hash; this gives a technique's stored index.
    int32_t technique_index(const std::string& name, bool compute = false) const;
    LibraryFile build() const;

    static GraphicsProgram make_program(int32_t pixel, int32_t vertex);

private:
    std::vector<std::vector<uint8_t>> shaders_[kLibraryStageCount];
    std::vector<GraphicsProgram> programs_;
    std::vector<ComputeProgram> compute_programs_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers_;
    std::vector<gpu::SamplerDesc> samplers_;
    std::vector<Technique> techniques_[2];
};

class VertexFormatLibraryWriter {
public:
    struct Element {
        std::string semantic;
        uint32_t semantic_index, format, input_slot, offset, classification, step_rate;
    };
    struct Variant {
        uint32_t signature;
        std::vector<Element> elements;
        std::vector<uint8_t> signature_bytes;  // empty: the layout is made without bytecode
    };
    struct Format {
        std::string name;
        uint8_t vertex_slots = 1, instance_slots = 0;
        std::vector<Variant> variants;
    };
    void add_format(Format format) { formats_.push_back(std::move(format)); }
    LibraryFile build() const;

private:
    std::vector<Format> formats_;
};
