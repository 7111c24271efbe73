#pragma once
// The location record the user file store's script functions take: a folder kind and a relative
// path, constructed and destroyed in place.
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_file_location_class;

struct FileLocation {
    static constexpr int32_t kPathBytes = 224;
    int32_t folder_kind;
    int32_t path_length;
    char path[kPathBytes];

    static void construct(FileLocation* location);
    static void destroy(FileLocation* location);
};
static_assert(sizeof(FileLocation) == 232 && alignof(FileLocation) == 4);
