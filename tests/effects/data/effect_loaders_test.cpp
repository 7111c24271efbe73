// File access of the effect system and its default loaders.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

#include "anim/named_resource.h"
#include "effects/data/effect_loaders.h"
#include "render/resource_registry.h"
#include "script/binding/file_system.h"

namespace {

// The process id in the name keeps test processes running at the same time from sharing a file.
std::string temp_path(const char* leaf) {
    return std::string(testing::TempDir()) + "/effects_" + std::to_string(getpid()) + "_" + leaf;
}

// Files by path; a file may be set to read fewer bytes than its size.
class FakeFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    int64_t short_by = 0;
    int32_t open_streams = 0;

    FileHandle* open(const char* path, int32_t write, int32_t existing, int32_t mode) override {
        // The path is recorded before the lookup, so failed opens show up in the list as well. The
        // checks below pin the loader to one set of open arguments.
        opened.push_back(path);
        EXPECT_EQ(write, 0);
        EXPECT_EQ(existing, 1);
        EXPECT_EQ(mode, -1);
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        ++open_streams;
        // The stream points at the string inside the map. Adding files does not move it, but
        // erasing or replacing the entry while a stream is open would affect that stream.
        return new Stream{{this, 0}, &it->second};
    }
    int64_t read(FileHandle* handle, void* buffer, int64_t n) override {
        auto* s = static_cast<Stream*>(handle);
        // short_by hides bytes at the end while size still reports the full length. For a 5-byte
        // file with short_by 1, a request for 5 returns 4. The handle's position is used but not
        // advanced here.
        const int64_t left = static_cast<int64_t>(s->bytes->size()) - handle->position - short_by;
        const int64_t got = left < n ? (left < 0 ? 0 : left) : n;
        std::memcpy(buffer, s->bytes->data() + handle->position, static_cast<size_t>(got));
        return got;
    }
    int64_t write(FileHandle*, const void*, int64_t) override { return -1; }
    int64_t size(FileHandle* handle) override { return static_cast<int64_t>(static_cast<Stream*>(handle)->bytes->size()); }
    void close(FileHandle* handle) override {
        --open_streams;
        // The cast back to Stream matters: that is the type open allocated, and delete needs it.
        delete static_cast<Stream*>(handle);
    }

private:
    struct Stream : FileHandle {
        Stream(FileHandle h, std::string* b) : FileHandle(h), bytes(b) {}
        std::string* bytes;
    };
};

}  // namespace

TEST(EffectFileAccess, ReaderWriterAndFileImageLoader) {
    const std::string path = temp_path("image.bin");
    EffectFileFactory factory;
    EffectFileWriter* writer = factory.open_write(path.c_str());
    ASSERT_NE(writer, nullptr);
    // The array has 11 bytes because sizeof also counts the closing zero. Text-mode translation,
    // or stopping at the inner zero, would change the size or contents checked below.
    const char data[] = "ab\r\ncd\n\x1a\0z";  // line ends and a control byte stay as they are
    EXPECT_EQ(writer->write(data, sizeof data), sizeof data);
    writer->flush();
    // The writer is deleted before the file is opened for reading, so the two never hold it
    // together.
    delete writer;

    EffectFileReader* reader = factory.open_read(path.c_str());
    ASSERT_NE(reader, nullptr);
    reader->seek(3);
    // The size is asked for after the seek, and tell must still report 3: finding the size may not
    // disturb the read position. The next three bytes from offset 3 are the line feed, c and d.
    EXPECT_EQ(reader->get_size(), static_cast<int64_t>(sizeof data));
    EXPECT_EQ(reader->tell(), 3);
    char back[4] = {};
    EXPECT_EQ(reader->read(back, 3), 3u);
    EXPECT_EQ(std::string(back, 3), "\ncd");
    delete reader;

    EffectFileImageLoader loader;
    void* image = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(loader.load(path.c_str(), &image, &size));
    ASSERT_EQ(size, static_cast<int32_t>(sizeof data));
    EXPECT_EQ(std::memcmp(image, data, sizeof data), 0);
    loader.unload(image, size);

    // Both outputs start with junk, so the checks show that a failed load resets them to null and
    // 0 rather than leaving them alone.
    image = &size;
    size = 7;
    EXPECT_FALSE(loader.load((path + ".missing").c_str(), &image, &size));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(factory.open_read((path + ".missing").c_str()), nullptr);
    std::remove(path.c_str());
}

TEST(EffectFileAccess, ImageLoaderOverTheFileService) {
    FakeFileSystem files;
    files.files["resources/fx/burst.efx"] = std::string("\x01\x02\x03\x04\x05", 5);
    files.files["resources/fx/empty.efx"] = "";
    EffectImageLoader loader(&files);
    void* image = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(loader.load("fx/burst.efx", &image, &size));
    // The loader puts "resources/" in front of the name before it asks the file service.
    EXPECT_EQ(files.opened.back(), "resources/fx/burst.efx");
    ASSERT_EQ(size, 5);
    EXPECT_EQ(static_cast<uint8_t*>(image)[4], 5);
    loader.unload(image, size);

    // An empty file is refused just like a missing one, and both clear the outputs.
    for (const char* name : {"fx/missing.efx", "fx/empty.efx"}) {
        image = &size;
        size = 3;
        EXPECT_FALSE(loader.load(name, &image, &size)) << name;
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(size, 0);
    }
    // The service now reports 5 bytes but delivers 4, which the loader must treat as a failure.
    files.short_by = 1;
    EXPECT_FALSE(loader.load("fx/burst.efx", &image, &size));
    EXPECT_EQ(image, nullptr);
    // Opens and closes balance over the whole test, so the stream is closed on the failing paths
    // too.
    EXPECT_EQ(files.open_streams, 0);
}

TEST(EffectTextureLoaderTest, RegistryNames) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A registry name gets the prefix, goes to lower case, loses what follows its last full stop,
    // and has each "texture" folder turned into "textures". In the second case both folders change
    // and only ".dds" is cut.
    const Case cases[] = {
        {"fx/Texture/Spark.PNG", "resources/fx/textures/spark"},
        {"Texture/Texture/a.b.dds", "resources/textures/textures/a.b"},
        {"noext", "resources/noext"},
        {"dir.v2/Flame", "resources/dir"},  // the last full stop cuts, wherever it is
    };
    for (const Case& c : cases) {
        PathString out;
        EffectTextureLoader::registry_name(c.in, &out);
        EXPECT_STREQ(out.data, c.out) << c.in;
        EXPECT_EQ(out.length, static_cast<int32_t>(std::strlen(c.out)));
    }
    // A replacement that would pass the text's capacity is not made.
    std::string long_name(243, 'q');
    long_name += "/Texture";
    PathString out;
    EffectTextureLoader::registry_name(long_name.c_str(), &out);
    // Prefix 10, name 243 and "/texture" 8 make 261. The plural would need 262, so the singular
    // stays, though still in lower case.
    EXPECT_EQ(out.length, 10 + 243 + 8);
    EXPECT_NE(std::strstr(out.data, "/texture"), nullptr);
    EXPECT_EQ(std::strstr(out.data, "/textures"), nullptr);
}

TEST(EffectTextureLoaderTest, LoadsNamedResourcesWithTheirHandles) {
    ResourceRegistry registry(nullptr);
    NamedResource fallback;
    fallback.texture = TextureHandle(42);
    // The default for kind 0 supplies the handle when a named resource has no texture of its own.
    registry.set_default_resource(0, &fallback);
    EffectTextureLoader loader(&registry);

    auto* a = static_cast<EffectTextureData*>(loader.load("Texture/Spark.png", 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->resource, nullptr);
    EXPECT_STREQ(a->resource->name->c_str(), "resources/textures/spark");
    EXPECT_EQ(a->handle.value, 42);  // no texture of its own yet: the kind's default
    a->resource->texture = TextureHandle(7);
    a->resource->width = 64;
    a->resource->height = 32;
    // Different case, extension and second argument still lead to the same resource. The values
    // set on it above are picked up at this load, so b gets handle 7 and not the default's 42.
    auto* b = static_cast<EffectTextureData*>(loader.load("Texture/SPARK.dds", 2));
    EXPECT_EQ(b->resource, a->resource);  // same registry name
    EXPECT_EQ(b->handle.value, 7);
    EXPECT_EQ(b->width, 64);
    EXPECT_EQ(b->height, 32);
    EXPECT_EQ(a->resource->count, 2);
    EXPECT_EQ(registry.named_resources().count, 1);
    // Each load holds one reference: the first unload leaves the entry in the registry, and the
    // second removes it.
    loader.unload(a);
    EXPECT_EQ(registry.named_resources().count, 1);
    loader.unload(b);
    EXPECT_EQ(registry.named_resources().count, 0);

    // Without a default the handle falls back to 0. This also takes the local fallback out of the
    // registry before it is destroyed, which happens ahead of the registry itself.
    registry.set_default_resource(0, nullptr);
    auto* c = static_cast<EffectTextureData*>(loader.load("other.png", 0));
    EXPECT_EQ(c->handle.value, 0);
    loader.unload(c);
}

TEST(EffectModelLoaderTest, SharesModelsByNameAndHandsThemBack) {
    ResourceRegistry registry(nullptr);
    EffectModelLoader loader(&registry);
    auto* a = static_cast<SceneResource*>(loader.load("fx/rock.mdl"));
    auto* b = static_cast<SceneResource*>(loader.load("fx/rock.mdl"));
    auto* c = static_cast<SceneResource*>(loader.load("fx/tree.mdl"));
    ASSERT_NE(a, nullptr);
    // Equal names return the same object with a count of 2, so it takes two unloads before the
    // registry drops it.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->count.load(), 2);
    EXPECT_EQ(a->write_mask, 0x01010101u);
    EXPECT_EQ(a->owner, &registry);
    EXPECT_EQ(registry.scene_resource_count(), 2);
    loader.unload(a);
    loader.unload(b);
    EXPECT_EQ(registry.scene_resource_count(), 1);
    loader.unload(c);
    EXPECT_EQ(registry.scene_resource_count(), 0);
    // An empty name gives null instead of registering a nameless model.
    EXPECT_EQ(loader.load(""), nullptr);
}

TEST(EffectBaseName, NamePartOfAPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    // The result runs from the last slash or backslash, which is kept, up to the last full stop.
    // Where no full stop follows the last separator, as in "dir/name" and "x/y.z/w", the name is
    // empty.
    const Case cases[] = {
        {"a/b\\c.d.e", "\\c.d"}, {"name.ext", "name"}, {"dir/name", ""}, {"", ""}, {"x/y.z/w", ""}, {"p/q.", "/q"},
    };
    for (const Case& c : cases) {
        NameHandle* n = effect_base_name(c.path);
        EXPECT_STREQ(n->c_str(), c.name) << c.path;
        // The returned handle carries a reference that the caller has to release.
        name_release(n);
    }
}
