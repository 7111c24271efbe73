/*
 * Implements the manager, loader and random-source interfaces that effect code calls, so that a
 * test can watch that traffic without real resources. The state is mostly public: a test sets
 * inputs such as the setting, the image or the fail flag before the code runs, then reads the
 * counters and vectors afterwards. Texture and model resources are numbers cast to pointers and
 * must not be dereferenced. Effect images are real heap copies, which their loader owns until they
 * are given back or it is destroyed.
 */
#pragma once
// Fakes around effect data: a manager that counts what it is told, loaders that record what
// they are asked, a random source of fixed values.
#include <string>
#include <vector>

#include "effects/data/effect_setting.h"

namespace effect_test {

class FakeManager final : public EffectManagerInterface {
public:
    EffectManagerSetting setting;
    int32_t refs = 0;
    int32_t begins = 0;
    int32_t ends = 0;
    // Net count of locks: 0 after a balanced reload, negative after an unlock that had no matching
    // lock.
    int32_t locked = 0;
    EffectSoundPlayer* sound_player = nullptr;

    int32_t add_ref() override { return ++refs; }
    int32_t release() override { return --refs; }
    EffectManagerSetting* get_setting() override { return &setting; }
    void begin_reload_effect(EffectData*, bool lock) override {
        ++begins;
        if (lock) ++locked;
    }
    void end_reload_effect(EffectData*, bool unlock) override {
        ++ends;
        if (unlock) --locked;
    }
    EffectSoundPlayer* get_sound_player() override { return sound_player; }
};

// Resources are small integers (1, 2, ...) handed out per load; unloads are recorded.
class FakeTextureLoader final : public EffectTextureLoaderInterface {
public:
    std::vector<std::string> loaded;
    std::vector<int32_t> kinds;
    std::vector<intptr_t> unloaded;
    // Starts at 1 so that no handle is a null pointer.
    intptr_t next = 1;

    void* load(const char* full_name, int32_t kind) override {
        loaded.push_back(full_name);
        kinds.push_back(kind);
        return reinterpret_cast<void*>(next++);
    }
    void unload(void* resource) override { unloaded.push_back(reinterpret_cast<intptr_t>(resource)); }
};

class FakeModelLoader final : public EffectModelLoaderInterface {
public:
    std::vector<std::string> loaded;
    std::vector<intptr_t> unloaded;
    intptr_t next = 100;

    void* load(const char* full_name) override {
        loaded.push_back(full_name);
        return reinterpret_cast<void*>(next++);
    }
    void unload(void* resource) override { unloaded.push_back(reinterpret_cast<intptr_t>(resource)); }
};

class FakeSoundLoader final : public EffectSoundLoaderInterface {
public:
    int32_t unloads = 0;
    void unload(void*) override { ++unloads; }
};

// Hands out copies of one image per path; records what comes back.
class FakeEffectLoader final : public EffectLoaderInterface {
public:
    std::vector<uint8_t> image;
    bool fail = false;
    int32_t loads = 0;
    std::vector<void*> given_back;
    std::vector<void*> handed_out;

    bool load(const char*, void** out, int32_t* size) override {
        ++loads;
        if (fail) return false;
        auto* copy = new std::vector<uint8_t>(image);
        handed_out.push_back(copy->data());
        *out = copy->data();
        *size = static_cast<int32_t>(copy->size());
        owners.push_back(copy);
        return true;
    }
    void unload(void* image_bytes, int32_t) override {
        given_back.push_back(image_bytes);
        // Clearing the slot stops the destructor from deleting the copy a second time. A pointer
        // that matches no live copy is still recorded in given_back but frees nothing.
        for (auto*& o : owners)
            if (o && o->data() == image_bytes) {
                delete o;
                o = nullptr;
            }
    }
    ~FakeEffectLoader() override {
        for (auto* o : owners) delete o;
    }

private:
    std::vector<std::vector<uint8_t>*> owners;
};

class FixedRandom final : public EffectRandomSource {
public:
    std::vector<float> values;
    size_t at = 0;
    explicit FixedRandom(std::vector<float> v) : values(std::move(v)) {}
    float next() override {
        // Wraps around: {0.1, 0.9} gives 0.1, 0.9, 0.1. The vector must not be empty, because the
        // remainder by a size of zero is undefined.
        const float v = values[at % values.size()];
        ++at;
        return v;
    }
};

}  // namespace effect_test
