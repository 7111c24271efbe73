// Writes the engine's shader set (app/shader_set.cpp) as the library files of a data folder:
//     make_shader_set data
// The files under data/shaders/ are kept equal to what this writes (a test compares them).
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "app/shader_set.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    for (const ShaderSetFile& f : engine_shader_set_files()) {
        const std::string path = std::string(argv[1]) + "/" + f.path;
        for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);  // the folders on the way (existing ones stay)
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), f.bytes.size());
    }
    return 0;
}
