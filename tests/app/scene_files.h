#pragma once
// Files of the game's data that the 3-D scene's engine-run tests write byte by byte, and the
// fixture that writes them into the profile's data folder and runs the engine over them with the
// headless device's frame capture.
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"


// A model file of one triangle in one mesh on one joint, written byte by byte: a 52-byte header of
// self-relative offsets (geometries at 8, stream lists at 12, index lists at 16, bounds at 24,
// joints at 28, meshes at 32, the data region at 48), each table a count and offsets to its
// records, then the data: three 12-byte vertices and three 16-bit indices.
inline std::string triangle_model() {
    std::string b(338, '\0');
    auto word = [&b](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    auto real = [&b](size_t at, float v) { std::memcpy(&b[at], &v, 4); };
    auto link = [&](size_t field, size_t target) { word(field, static_cast<int32_t>(target) - static_cast<int32_t>(field)); };
    link(8, 52);
    link(12, 72);
    link(16, 104);
    link(24, 124);
    link(28, 156);
    link(32, 240);
    link(48, 296);
    word(52, 1), link(56, 60), link(60, 64);  // geometry 0: its program name
    std::memcpy(&b[64], "rigid", 5);
    word(72, 1), link(76, 80), word(80, 1);  // stream list 0: one stream of 36 bytes, stride 12, vertex buffer
    word(84, 0), word(88, 36), word(92, 12), word(96, 1), word(100, 0);
    word(104, 1), link(108, 112), word(112, 36), word(116, 2), word(120, 3);  // index list 0: 3 of 2 bytes at 36
    word(124, 1), link(128, 132);  // bounds 0: (-1, -1, -1) to (1, 1, 1)
    for (int k = 0; k < 6; ++k) real(132 + 4 * k, k < 3 ? -1.0f : 1.0f);
    word(156, 1), word(160, 72), word(164, -1);  // joint 0 "root", no parent, identity
    for (int k = 0; k < 4; ++k) real(168 + 20 * k, 1.0f);
    std::memcpy(&b[232], "root", 4);
    word(240, 1), link(244, 248);  // mesh 0: geometry 0, index list 0, bounds 0, 3 vertices, 3 indices
    word(248, 0), word(252, 0), word(264, 0), word(280, 3), word(284, -1), word(292, 3);
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(&b[296], vertices, sizeof vertices);
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(&b[332], indices, sizeof indices);
    return b;
}

class SceneRun : public EngineProgram {
protected:
    std::string data_file(const std::string& name) const { return dir_ + "/profile/data/" + name; }
    void write_data(const std::string& name, const std::string& bytes) {
        const std::string path = data_file(name);
        std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
        write_file(path, bytes);
    }
    // The device's calls of each frame, from the capture the headless device writes at presents.
    EngineRun run_captured(const std::string& code, const char* frames, std::vector<std::string>* frame_calls) {
        const std::string capture = dir_ + "/calls.txt";
        setenv("HOST_GPU_CALL_LOG", capture.c_str(), 1);
        EngineRun r = run_script(code, frames);
        unsetenv("HOST_GPU_CALL_LOG");
        std::stringstream in(read_file(capture));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("frame ", 0) == 0) frame_calls->emplace_back();
            else if (!frame_calls->empty()) frame_calls->back() += line + "\n";
        return r;
    }
    EngineRun run_script(const std::string& code, const char* frames = "5") {
        write_file(dir_ + "/scene.lua", code);
        return run({"--frames", frames, "--profile", dir_ + "/profile", dir_ + "/scene.lua"});
    }
    // The number after `label` in the text, from `from` on (-1 when it is not there).
    static long long number_after(const std::string& text, const std::string& label, size_t from = 0) {
        const size_t at = text.find(label, from);
        if (at == std::string::npos) return -1;
        return std::atoll(text.c_str() + at + label.size());
    }
};

