#pragma once
// File access of the effect system and its default loaders: a reader and a writer over the C
// runtime's files (binary mode), effect image loaders over those files and over the engine's
// file service, the texture loader over named resources and the model loader over the resource
// registry, and the effect name taken from a file path.
#include <cstdint>
#include <cstdio>

#include "effects/data/effect_setting.h"
#include "render/render_device.h"
#include "script/binding/name_handle.h"

class FileSystem;
class ResourceRegistry;
class SceneResource;
struct NamedResource;

// The folder every engine path of the effect loaders starts with (10 characters).
constexpr const char* kEffectEnginePathPrefix = "resources/";
// A texture path's folder component and what the texture loader puts in its place.
constexpr const char* kEffectTextureFolder = "Texture";
constexpr const char* kEffectTextureFolderReplacement = "textures";
// Characters that start a file extension.
constexpr const char* kEffectExtensionSeparators = ".";

class EffectFileReader {
public:
    ~EffectFileReader();
    EffectFileReader(const EffectFileReader&) = delete;
    EffectFileReader& operator=(const EffectFileReader&) = delete;
    // Reads up to size bytes; the count read.
    size_t read(void* buffer, size_t size);
    void seek(int64_t position);
    int64_t tell() const;
    // The file's size; the read position stays where it was.
    int64_t get_size();

private:
    friend class EffectFileFactory;
    explicit EffectFileReader(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};

class EffectFileWriter {
public:
    ~EffectFileWriter();
    EffectFileWriter(const EffectFileWriter&) = delete;
    EffectFileWriter& operator=(const EffectFileWriter&) = delete;
    size_t write(const void* buffer, size_t size);
    void flush();

private:
    friend class EffectFileFactory;
    explicit EffectFileWriter(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};

// Opens files byte for byte (no line-end translation); null when the runtime cannot open one.
class EffectFileFactory {
public:
    EffectFileReader* open_read(const char* path);
    EffectFileWriter* open_write(const char* path);
};

// Reads effect images whole from the C runtime's files (the manager's default effect loader).
class EffectFileImageLoader final : public EffectLoaderInterface {
public:
    bool load(const char* path, void** image, int32_t* size) override;
    void unload(void* image, int32_t size) override;

private:
    EffectFileFactory factory_;
};

// Reads effect images whole through the engine's file service, under the engine path prefix.
class EffectImageLoader final : public EffectLoaderInterface {
public:
    explicit EffectImageLoader(FileSystem* files) : files_(files) {}
    // False (null, 0) when the stream does not open, has no bytes, or reads short.
    bool load(const char* path, void** image, int32_t* size) override;
    void unload(void* image, int32_t size) override;

private:
    FileSystem* files_;
};

// What the texture loader hands out for one texture.
struct EffectTextureData {
    int32_t width;
    int32_t height;
    NamedResource* resource;  // one counted reference
    TextureHandle handle;
};
// The texture record the builders hand to the renderer.
using EffectTextureResource = EffectTextureData;
// The texture a draw binds: the resource's own when its texture exists on the device, else the
// default resource of its kind in its registry; a record without a resource binds its handle when
// the device holds that texture. 0 when there is none.
TextureHandle effect_texture_handle(const EffectTextureData* texture, const RenderDevice* device);

class EffectTextureLoader final : public EffectTextureLoaderInterface {
public:
    explicit EffectTextureLoader(ResourceRegistry* registry) : registry_(registry) {}
    // Always an EffectTextureData (null only without a registry); the kind is not used.
    void* load(const char* full_name, int32_t texture_kind) override;
    void unload(void* resource) override;
    // The registry name of an effect texture name: engine path, folder component replaced,
    // extension cut, lower case.
    static void registry_name(const char* full_name, PathString* out);

private:
    ResourceRegistry* registry_;
};

// Its models are the registry's scene resources, which keep no triangles on this side: a model
// generation location over one of them takes no point (the surface is none).
class EffectModelLoader final : public EffectModelLoaderInterface {
public:
    explicit EffectModelLoader(ResourceRegistry* registry) : registry_(registry) {}
    void* load(const char* full_name) override;
    void unload(void* resource) override;
    // Kept for the host, which may replace it; the loader does not use it.
    void* model_source = nullptr;

private:
    ResourceRegistry* registry_;
};

// The name part of a path: from its last slash or backslash (included) up to the last full stop
// after it; empty when there is no full stop.
NameHandle* effect_base_name(const char* path);
