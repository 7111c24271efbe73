#pragma once
// A resource service that hands out a new test texture per acquire and counts the references
// still held, so tests can see every texture given back exactly once.
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/support/skin_writers.h"

class CountingTextures final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        made.push_back(std::make_unique<TestTexture>());
        TestTexture* t = made.back().get();
        t->name = name;
        t->references = 1;
        t->owner = this;
        return t;
    }
    void release(NamedResourceHandle* handle) override {
        --handle->references;
        if (handle->references < 0) ++over_released;
    }
    int32_t live() const {
        int32_t n = 0;
        for (const auto& t : made) n += t->references;
        return n;
    }
    std::vector<std::unique_ptr<TestTexture>> made;
    int32_t over_released = 0;
};
