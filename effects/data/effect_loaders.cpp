/*
 * Brings effect images, textures and models into memory and hands them back. The two image loaders
 * copy a whole file, one through the C runtime and one through the file service, into an engine
 * heap block that unload frees. The texture and model loaders turn a name into a counted registry
 * resource, so each successful load needs its matching unload. A failed image load closes its
 * stream and leaves the outputs at null and 0.
 */
#include "effects/data/effect_loaders.h"

#include <cctype>
#include <cstring>

#include "anim/named_resource.h"
#include "render/resource_registry.h"
#include "script/binding/file_system.h"
#include "script/binding/heap.h"

namespace {

// The largest effect file the file-service loader reads: an effect is a few hundred kilobytes.
constexpr int64_t kLargestEffectFile = int64_t{64} << 20;

void engine_path(const char* name, PathString* out) {
    // Whatever the string held is dropped, and a null name leaves just the prefix: "Fx/a" gives
    // "resources/Fx/a".
    out->init();
    out->append(kEffectEnginePathPrefix);
    out->append(name ? name : "");
}

}  // namespace

EffectFileReader::~EffectFileReader() { std::fclose(file_); }

size_t EffectFileReader::read(void* buffer, size_t size) { return std::fread(buffer, 1, size, file_); }

void EffectFileReader::seek(int64_t position) { std::fseek(file_, static_cast<long>(position), SEEK_SET); }

int64_t EffectFileReader::tell() const { return std::ftell(file_); }

int64_t EffectFileReader::get_size() {
    // The position is saved and restored around the jump to the end, so a caller can ask for the
    // size and then read from where it was.
    const long at = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    std::fseek(file_, at, SEEK_SET);
    return size;
}

EffectFileWriter::~EffectFileWriter() { std::fclose(file_); }

size_t EffectFileWriter::write(const void* buffer, size_t size) { return std::fwrite(buffer, 1, size, file_); }

void EffectFileWriter::flush() { std::fflush(file_); }

EffectFileReader* EffectFileFactory::open_read(const char* path) {
    // The caller owns the returned reader, and deleting it is what closes the file.
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    return f ? new EffectFileReader(f) : nullptr;
}

EffectFileWriter* EffectFileFactory::open_write(const char* path) {
    // Mode "wb" empties a file that already exists as soon as it is opened, before anything is
    // written.
    std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
    return f ? new EffectFileWriter(f) : nullptr;
}

bool EffectFileImageLoader::load(const char* path, void** image, int32_t* size) {
    *image = nullptr;
    *size = 0;
    EffectFileReader* reader = factory_.open_read(path);
    if (!reader) return false;
    const int64_t n = reader->get_size();
    // Images are addressed with 32-bit sizes.
    if (n <= 0 || n > INT32_MAX) {
        delete reader;
        return false;
    }
    void* buffer = engine_heap().allocate(static_cast<size_t>(n));
    // A short read counts as failure, so a caller never sees a partly filled image.
    if (!buffer || reader->read(buffer, static_cast<size_t>(n)) != static_cast<size_t>(n)) {
        engine_heap().free(buffer);
        delete reader;
        return false;
    }
    delete reader;
    *image = buffer;
    *size = static_cast<int32_t>(n);
    return true;
}

void EffectFileImageLoader::unload(void* image, int32_t) { engine_heap().free(image); }

bool EffectImageLoader::load(const char* path, void** image, int32_t* size) {
    *image = nullptr;
    *size = 0;
    if (!files_) return false;
    PathString full;
    engine_path(path, &full);
    FileHandle* stream = files_->open_for_reading(full.data, kLargestEffectFile);
    if (!stream) return false;
    const int64_t n = files_->size(stream);
    // The size is tested again here because it sets the allocation and is later narrowed to 32
    // bits; 64 MiB fits well inside that.
    if (n <= 0 || n > kLargestEffectFile) {
        files_->close(stream);
        return false;
    }
    void* buffer = engine_heap().allocate(static_cast<size_t>(n));
    int64_t got = 0;
    if (buffer) {
        got = files_->read(stream, buffer, n);
        // The stream's position is moved on by hand after the read, and only by a positive count.
        if (got > 0) stream->position += got;
    }
    files_->close(stream);
    // got is still 0 when the allocation failed, so both failures leave by this path, after the
    // stream is closed.
    if (!buffer || got != n) {
        engine_heap().free(buffer);
        return false;
    }
    *image = buffer;
    *size = static_cast<int32_t>(n);
    return true;
}

void EffectImageLoader::unload(void* image, int32_t) { engine_heap().free(image); }

void EffectTextureLoader::registry_name(const char* full_name, PathString* out) {
    // Traced: "Fx/Texture/Smoke.png" becomes "resources/Fx/Texture/Smoke.png", then
    // "resources/Fx/textures/Smoke.png", then loses ".png", then ends as
    // "resources/fx/textures/smoke". The folder search is case-sensitive, so it has to run before
    // the lowering.
    engine_path(full_name, out);
    const size_t from_length = std::strlen(kEffectTextureFolder);
    const size_t to_length = std::strlen(kEffectTextureFolderReplacement);
    char* at = out->data;
    while ((at = std::strstr(at, kEffectTextureFolder)) != nullptr) {
        const size_t length = static_cast<size_t>(out->length);
        // Each replacement makes the name one character longer (7 to 8), so the loop stops once
        // the result would pass the capacity.
        if (length - from_length + to_length > static_cast<size_t>(PathString::kCapacity)) break;
        const size_t tail = length - static_cast<size_t>(at - out->data) - from_length;
        // The tail moves before the new text is written, or its first character would be
        // overwritten; the extra byte is the terminator.
        std::memmove(at + to_length, at + from_length, tail + 1);
        std::memcpy(at, kEffectTextureFolderReplacement, to_length);
        out->length = static_cast<int32_t>(length - from_length + to_length);
        at += to_length;
    }
    for (int32_t i = out->length - 1; i >= 0; --i) {
        // strchr also finds the terminator of the separator string, hence the separate test
        // against 0.
        if (std::strchr(kEffectExtensionSeparators, out->data[i]) && out->data[i] != 0) {
            out->data[i] = 0;
            out->length = i;
            break;
        }
    }
    for (int32_t i = 0; i < out->length; ++i)
        out->data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out->data[i])));
}

void* EffectTextureLoader::load(const char* full_name, int32_t) {
    if (!registry_) return nullptr;
    PathString name;
    registry_name(full_name, &name);
    NamedResource* resource = NamedResource::find_or_load(registry_, name.data);
    // A record is returned even when the resource was not found; it then has size 0 by 0 and no
    // texture, and still has to be unloaded.
    auto* data = new EffectTextureData{0, 0, resource, kNoTexture};
    if (!resource) return data;
    data->width = resource->width;
    data->height = resource->height;
    if (resource->own_texture_usable()) {
        data->handle = resource->texture;
    } else {
        // Width and height stay those of the named resource even when the default resource lends
        // its texture.
        TextureHandle fallback = kNoTexture;
        NamedResource::gpu_handle(registry_->default_resource(resource->kind), &fallback);
        data->handle = fallback;
    }
    return data;
}

void EffectTextureLoader::unload(void* resource) {
    auto* data = static_cast<EffectTextureData*>(resource);
    if (!data) return;
    NamedResource::release(registry_, data->resource);
    delete data;
}

void* EffectModelLoader::load(const char* full_name) {
    if (!registry_) return nullptr;
    SceneResource* model = registry_->get_or_create(SceneResourceKey{nullptr, full_name},
                                                    SceneResourceOptions{0x01010101u, 0}, 0);
    // This reference belongs to the caller, and unload gives it back through the model's owner.
    if (model) model->add_ref();
    return model;
}

void EffectModelLoader::unload(void* resource) {
    auto* model = static_cast<SceneResource*>(resource);
    if (model && model->owner) model->owner->release(model);
}

NameHandle* effect_base_name(const char* path) {
    const char* text = path ? path : "";
    const size_t n = std::strlen(text);
    size_t s = 0;
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '/' || text[i] == '\\') s = i;
    size_t e = 0;
    for (size_t i = s; i < n; ++i)
        if (text[i] == '.') e = i;
    // For "Fx/Hit.efk" s is 2 and e is 6, giving the four characters "/Hit"; for "a.b/c" the full
    // stop lies before the slash, so the name is empty.
    size_t length = e > s ? e - s : 0;
    if (length > static_cast<size_t>(PathString::kCapacity)) length = PathString::kCapacity;
    return StringPool::instance().intern(text + s, static_cast<uint32_t>(length));
}

TextureHandle effect_texture_handle(const EffectTextureData* texture, const RenderDevice* device) {
    if (!texture) return kNoTexture;
    const NamedResource* r = texture->resource;
    if (!r) {
        const TextureEntry* e = texture->handle && device ? device->texture(texture->handle) : nullptr;
        return e && e->resource ? texture->handle : kNoTexture;
    }
    // With a resource present the choice is made anew on each call, and the handle stored at load
    // is not used, so a texture that becomes usable later is picked up.
    if (r->own_texture_usable()) return r->texture;
    TextureHandle h = kNoTexture;
    NamedResource::gpu_handle(r->registry ? r->registry->default_resource(r->kind) : nullptr, &h);
    return h;
}
