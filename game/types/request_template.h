#pragma once
// Request templates: the prepared form of a direction request, held in lists of up to eight. A
// template carries what a request needs before its direction is chosen, with its two names as
// characters; the request list turns each template into a request (names interned then).
#include <cstddef>
#include <cstdint>

struct alignas(16) RequestTemplate {
    static constexpr int32_t kNameBytes = 24;
    float position[4];
    float vector_b[4];
    float vector_c[4];
    float vector_d[4];
    float extent[4];
    float vector_e[4];
    float anchor[4];
    float sector_range_a[2];
    float sector_range_b[2];
    int64_t time;
    uint64_t owner;
    float value_a, value_b, value_c, value_d;
    float weight_a, weight_b, weight_d, weight_e;
    int32_t count_a;
    int32_t count_b;
    int32_t code;
    uint8_t kind;
    uint8_t force_sector;
    uint8_t mode;
    uint8_t reserved;
    char name[kNameBytes];   // not necessarily zero-terminated when all bytes are used
    char label[kNameBytes];
};
static_assert(sizeof(RequestTemplate) == 240 && offsetof(RequestTemplate, sector_range_a) == 112 &&
              offsetof(RequestTemplate, time) == 128 && offsetof(RequestTemplate, value_a) == 144 &&
              offsetof(RequestTemplate, count_a) == 176 && offsetof(RequestTemplate, kind) == 188 &&
              offsetof(RequestTemplate, name) == 192 && offsetof(RequestTemplate, label) == 216);

// Up to eight templates: count, capacity (8), a word that is 0, the templates.
struct alignas(16) RequestTemplateList {
    static constexpr int32_t kCapacity = 8;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    RequestTemplate templates[kCapacity];

    void init();
    // Count clamped to 0..8.
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
};
static_assert(sizeof(RequestTemplateList) == 1936 && offsetof(RequestTemplateList, templates) == 16);

// The script class of the list: created empty by scripts, filled by the engine; `count` reads.
struct LuaBoundClass;
extern LuaBoundClass g_request_template_list_class;
