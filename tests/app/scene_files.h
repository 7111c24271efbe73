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

// Bytes built front to back, with the self-relative offsets of the model format.
struct BlobBytes {
    std::string b;
    size_t add(size_t n) {
        const size_t at = b.size();
        b.resize(at + n, '\0');
        return at;
    }
    void word(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
    void real(size_t at, float v) { std::memcpy(&b[at], &v, 4); }
    void link(size_t field, size_t target) { word(field, static_cast<int32_t>(target) - static_cast<int32_t>(field)); }
    size_t text(const char* s) {
        const size_t at = add(std::strlen(s) + 1);
        std::memcpy(&b[at], s, std::strlen(s));
        return at;
    }
    // A table of one record: its count and the offset (from its slot) of the record.
    size_t table_of_one(size_t header_field) {
        const size_t at = add(8);
        link(header_field, at);
        word(at, 1);
        return at;
    }
};

// A model file whose one mesh is skinned on the processor ("skin_rigid"): a skeleton of "root" at
// the origin and "arm" one up from it, a triangle of three one-influence vertices on the arm at
// (0, 1, 0), (1, 1, 0) and (0, 2, 0) (48-byte source vertices, 10-byte bone indices), its skin
// record of three one-influence vertices and no bind data (the rest pose binds it). The arm joint
// may be given another name, and more joints may follow the two (each at its offset from its
// parent, without a turn).
struct ModelJoint {
    const char* name;
    int32_t parent;
    float offset[3];
};
inline std::string skinned_triangle_model(const char* arm_name = "arm", const std::vector<ModelJoint>& more = {}) {
    BlobBytes f;
    f.add(52);
    const size_t geometries = f.table_of_one(8);
    const size_t geometry = f.add(4);
    f.link(geometries + 4, geometry);
    f.link(geometry, f.text("skin_rigid"));
    while (f.b.size() % 4) f.add(1);
    const size_t streams = f.table_of_one(12);
    const size_t list = f.add(4 + 2 * 20);
    f.link(streams + 4, list);
    f.word(list, 2);
    f.word(list + 4, 0), f.word(list + 8, 3 * 48), f.word(list + 12, 48);        // source vertices at 0
    f.word(list + 24, 3 * 48), f.word(list + 28, 3 * 10), f.word(list + 32, 10);  // bone indices after them
    const size_t indices = f.table_of_one(16);
    const size_t index_list = f.add(12);
    f.link(indices + 4, index_list);
    f.word(index_list, 3 * 48 + 3 * 10), f.word(index_list + 4, 2), f.word(index_list + 8, 3);
    const size_t skins = f.table_of_one(20);
    const size_t skin = f.add(20);
    f.link(skins + 4, skin);
    f.word(skin, 3);  // three vertices of one influence
    const size_t bounds = f.table_of_one(24);
    const size_t box = f.add(24);
    f.link(bounds + 4, box);
    for (int k = 0; k < 6; ++k) f.real(box + 4 * k, k < 3 ? -2.0f : 2.0f);
    std::vector<ModelJoint> all = {{"root", -1, {0, 0, 0}}, {arm_name, 0, {0, 1, 0}}};
    all.insert(all.end(), more.begin(), more.end());
    const size_t joints = f.add(4 + all.size() * 72);
    f.link(28, joints);
    f.word(joints, static_cast<int32_t>(all.size()));
    for (size_t j = 0; j < all.size(); ++j) {
        const size_t r = joints + 4 + 72 * j;
        f.word(r + 4, all[j].parent);
        for (int k = 0; k < 4; ++k) f.real(r + 8 + 20 * k, 1.0f);
        for (int k = 0; k < 3; ++k) f.real(r + 8 + 48 + 4 * k, all[j].offset[k]);
    }
    for (size_t j = 0; j < all.size(); ++j) {
        const size_t name = f.text(all[j].name);
        f.word(joints + 4 + 72 * j, static_cast<int32_t>(name - (joints + 4 + 72 * j)));
    }
    while (f.b.size() % 4) f.add(1);
    const size_t meshes = f.table_of_one(32);
    const size_t mesh = f.add(48);
    f.link(meshes + 4, mesh);
    f.word(mesh + 16, 0);    // bounds 0
    f.word(mesh + 32, 3);    // vertices
    f.word(mesh + 36, 0);    // skin record 0
    f.word(mesh + 44, 3);    // indices
    const size_t data = f.add(3 * 48 + 3 * 10 + 6);
    f.link(48, data);
    const float positions[3][3] = {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
    for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 3; ++k) f.real(data + 48 * v + 4 * k, positions[v][k]);
        f.real(data + 48 * v + 20, 1.0f);  // normal (0, 1, 0)
        f.real(data + 48 * v + 32, 1.0f);  // tangent (1, 0, 0)
        const int16_t bone = 1;
        std::memcpy(&f.b[data + 3 * 48 + 10 * v], &bone, 2);
    }
    const uint16_t triangle[3] = {0, 1, 2};
    std::memcpy(&f.b[data + 3 * 48 + 3 * 10], triangle, sizeof triangle);
    return f.b;
}

// A skinned model with the joints a camera rig aims by (a skeleton the rig can solve: the side
// joints apart, the up joints apart); `more` joints follow them.
inline std::string camera_rig_model(const std::vector<ModelJoint>& more = {}) {
    std::vector<ModelJoint> joints = {{"pelvis", 0, {0.2f, 1, 0}},    {"chest_c", 0, {-0.2f, 1, 0}},
                                      {"spine_top", 0, {0, 1.4f, 0}}, {"neck_base", 4, {0, 0.1f, 0}},
                                      {"head_front", 5, {0, 0.1f, 0}}, {"head_top", 6, {0, 0, 0.2f}}};
    joints.insert(joints.end(), more.begin(), more.end());
    return skinned_triangle_model("arm", joints);
}

// The case-folded 32-bit FNV-1a hash clip names are found by.
inline uint32_t folded_name_hash(const char* text) {
    uint32_t h = 0x811C9DC5u;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        h = (h ^ (c >= 'A' && c <= 'Z' ? c + 32 : c)) * 16777619u;
    }
    return h;
}

// A clip bank file of one clip, "raise": the arm's translation from (0, 1, 0) to (2, 1, 0) over
// one second (a linear track of two raw keys, one a second). The file: 'CLBK', version 1, its
// size; a clip table of one slot (its hash pair, its 32-byte record, the name area); the clip
// record (its 152-byte header, one 16-byte track record, the keys) at a 16-byte boundary; the
// track targets (one: the joint's name and the translation type) and the joint's name.
inline std::string arm_clip_bank() {
    BlobBytes f;
    f.add(28);
    std::memcpy(&f.b[0], "CLBK", 4);
    f.word(4, 1);
    f.word(12, 1);  // one hash slot
    const size_t pairs = f.add(8);
    f.word(16, static_cast<int32_t>(pairs));
    f.word(pairs, static_cast<int32_t>(folded_name_hash("raise")));
    f.word(pairs + 4, 0);
    f.add(4);  // the records start at an 8-byte boundary
    const size_t records = f.add(32);
    f.word(20, static_cast<int32_t>(records));
    const size_t names = f.add(12);
    f.word(24, static_cast<int32_t>(names));
    f.word(names, 1);
    const size_t clip_name = f.text("raise");
    f.word(names + 8, static_cast<int32_t>(clip_name - names));
    while (f.b.size() % 16) f.add(1);
    const size_t clip = f.add(152 + 16 + 2 * 16 + 16);
    f.real(clip, 1.0f);                                 // one second long
    f.b[clip + 4] = 1;                                  // one animated track
    f.b[clip + 8] = 2;                                  // two keys
    f.b[clip + 10] = 16;                                // of 16 bytes
    f.b[clip + 12] = 1;                                 // one key a second
    f.word(clip + 136, 152 + 16);                       // keys after the track record
    f.word(clip + 140, 152 + 16);                       // no constants
    f.word(clip + 148, 152);                            // the track record
    f.b[clip + 152 + 8] = 2;                            // translation
    f.b[clip + 152 + 10] = 16;                          // four raw floats a key
    f.b[clip + 152 + 11] = 0x40;                        // linear
    f.real(clip + 168 + 4, 1.0f);                       // key 0: (0, 1, 0)
    f.real(clip + 184, 2.0f), f.real(clip + 188, 1.0f);  // key 1: (2, 1, 0)
    const size_t targets = f.add(12);
    const size_t joint = f.text("arm");
    f.word(targets, 1);
    f.word(targets + 4, static_cast<int32_t>(joint));
    f.word(targets + 8, 2);
    f.word(records + 24, static_cast<int32_t>(clip));
    f.word(records + 28, static_cast<int32_t>(targets));
    f.word(8, static_cast<int32_t>(f.b.size()));
    return f.b;
}

// A clip bank file of one clip, "walk" (its time mark at 0.5 s): the root's translation from
// (0, 0, 0) to (0, 0, 2) over one second with its rotation the identity and its scale from 1 to 3
// (three linear tracks of two raw keys, one a second), marked as carrying root motion. The layout is that of arm_clip_bank:
// 'CLBK', version 1, the size; a clip table of one slot; the clip record at a 16-byte boundary
// (its 152-byte header, three 16-byte track records, the 48-byte keys); the track targets and the
// joint's name.
inline std::string walk_clip_bank() {
    BlobBytes f;
    f.add(28);
    std::memcpy(&f.b[0], "CLBK", 4);
    f.word(4, 1);
    f.word(12, 1);
    const size_t pairs = f.add(8);
    f.word(16, static_cast<int32_t>(pairs));
    f.word(pairs, static_cast<int32_t>(folded_name_hash("walk")));
    f.word(pairs + 4, 0);
    f.add(4);
    const size_t records = f.add(32);
    f.word(20, static_cast<int32_t>(records));
    f.real(records, 0.5f);  // the clip's time mark: its key moment
    const size_t names = f.add(12);
    f.word(24, static_cast<int32_t>(names));
    f.word(names, 1);
    const size_t clip_name = f.text("walk");
    f.word(names + 8, static_cast<int32_t>(clip_name - names));
    while (f.b.size() % 16) f.add(1);
    const size_t clip = f.add(152 + 3 * 16 + 2 * 48);
    f.real(clip, 1.0f);       // one second long
    f.b[clip + 4] = 3;        // three animated tracks
    f.b[clip + 8] = 2;        // two keys
    f.b[clip + 10] = 48;      // of 48 bytes
    f.b[clip + 12] = 1;       // one key a second
    f.b[clip + 14] = 0x10;    // root motion: track 0 the root's translation, track 1 its rotation
    f.word(clip + 136, 152 + 48);
    f.word(clip + 140, 152 + 48);
    f.word(clip + 148, 152);
    const char types[3] = {2, 1, 4};  // translation, rotation, scale
    for (int t = 0; t < 3; ++t) {
        const size_t track = clip + 152 + 16 * t;
        f.b[track + 4] = static_cast<char>(16 * t);  // its value's offset in a key
        f.b[track + 8] = types[t];
        f.b[track + 10] = 16;
        f.b[track + 11] = 0x40;
    }
    const size_t keys = clip + 200;
    f.real(keys + 16 + 12, 1.0f);  // key 0: (0, 0, 0), rotation (0, 0, 0, 1), scale 1
    for (int k = 0; k < 3; ++k) f.real(keys + 32 + 4 * k, 1.0f);
    f.real(keys + 48 + 8, 2.0f);       // key 1: (0, 0, 2), rotation (0, 0, 0, 1), scale 3
    f.real(keys + 48 + 16 + 12, 1.0f);
    for (int k = 0; k < 3; ++k) f.real(keys + 48 + 32 + 4 * k, 3.0f);
    const size_t targets = f.add(28);
    const size_t joint = f.text("root");
    f.word(targets, 3);
    for (int t = 0; t < 3; ++t) {
        f.word(targets + 4 + 8 * t, static_cast<int32_t>(joint));
        f.word(targets + 8 + 8 * t, types[t]);
    }
    f.word(records + 24, static_cast<int32_t>(clip));
    f.word(records + 28, static_cast<int32_t>(targets));
    f.word(8, static_cast<int32_t>(f.b.size()));
    return f.b;
}

// The source of one tracking record (by default "Step") of one sample of the clip (by default
// "walk"): the item index (one item), the item (one sub-item), the sub-item (its name, five empty
// name lists, one sample entry) and the sample entry (its clip name, no children), every offset from
// the blob's start.
inline std::string step_tracking_source(const char* clip = "walk", const char* record = "Step") {
    BlobBytes f;
    f.add(8);
    f.word(0, 1);
    const size_t item = f.add(8);
    f.word(4, static_cast<int32_t>(item));
    f.word(item, 1);
    const size_t sub = f.add(7 * 4 + 4);
    f.word(item + 4, static_cast<int32_t>(sub));
    const size_t sample = f.add(8);
    f.word(sub + 24, 1);
    f.word(sub + 28, static_cast<int32_t>(sample));
    f.word(sub, static_cast<int32_t>(f.text(record)));
    f.word(sample, static_cast<int32_t>(f.text(clip)));
    return f.b;
}

// The set's animation data: one joint "root", one looping clip "idle" of one frame (its pose the
// identity: rotation (0, 0, 0, 1), translation (0, 0, 0, 1)), no extra clips and no event maps.
// The counts, the joint and clip names (each a length, the bytes and a zero) and the clip's first
// and end frame and loop flag, padded to 16 bytes before each pose block.
inline std::string idle_animation() {
    BlobBytes f;
    auto i32 = [&f](int32_t v) { f.word(f.add(4), v); };
    auto name = [&](const char* s) {
        i32(static_cast<int32_t>(std::strlen(s)));
        f.text(s);
    };
    auto pad = [&f] { while (f.b.size() % 16) f.add(1); };
    i32(1), i32(1), i32(1);
    name("root");
    name("idle");
    i32(0), i32(1), i32(1);
    pad();
    const size_t pose = f.add(32);
    f.real(pose + 12, 1.0f), f.real(pose + 28, 1.0f);
    i32(0), i32(0);
    pad();
    i32(0);
    return f.b;
}

// An instance file of one section "stand" (the section count; the name's length, the name and a
// zero, four bytes, the record count) and `n` 60-byte records of the base part "alpha" in its variant "red", one a
// unit apart along x at z = 10.
inline std::string stand_instances(int n) {
    BlobBytes f;
    f.word(f.add(4), 1);
    f.word(f.add(4), 5);
    f.text("stand");
    f.add(4);
    f.word(f.add(4), n);
    for (int i = 0; i < n; ++i) {
        const size_t r = f.add(60);
        f.real(r, static_cast<float>(i));
        f.real(r + 8, 10.0f);
        std::memcpy(&f.b[r + 24], "alpha", 5);
        std::memcpy(&f.b[r + 32], "red", 3);
        f.real(r + 52, 0.5f);
    }
    return f.b;
}

// A DDS file of a 4 x 4 texture of 8-bit RGBA texels: "DDS ", the 124-byte header (caps, height,
// width, pitch and pixel format given; pitch 16, one mip level), its 32-byte pixel format (RGB
// with alpha, 32 bits, masks R 0xFF, G 0xFF00, B 0xFF0000, A 0xFF000000), then 64 bytes of texels.
inline std::string rgba_texture_4x4() {
    std::string b(128 + 64, '\0');
    auto word = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    std::memcpy(&b[0], "DDS ", 4);
    word(4, 124), word(8, 0x100F), word(12, 4), word(16, 4), word(20, 16), word(28, 1);
    word(76, 32), word(80, 0x41), word(88, 32);
    word(92, 0xFFu), word(96, 0xFF00u), word(100, 0xFF0000u), word(104, 0xFF000000u);
    word(108, 0x1000);
    for (size_t i = 128; i < b.size(); ++i) b[i] = static_cast<char>(0x80);
    return b;
}

// A setup workspace's asset tables (Lua defining `templates` and `style`): one group template of
// the default group's kinds with twenty plain slots, no items and an empty style.
inline constexpr const char kWorkspaceAssetTables[] =
    "local function e(i) return {variant = i % 3, angle = 10 * i, key_number = 100 + i} end\n"
    "local slot_lists = {} for l = 0, 3 do local inner = {} for k = 1, 5 do inner[k] = e(l * 5 + k) end\n"
    "  slot_lists[l + 1] = inner end\n"
    "local function colour(r, g, b) return {r = r, g = g, b = b} end\n"
    "local a, b = {}, {} for s = 1, 20 do\n"
    "  a[s] = {key_number_b = 200 + s, position = {0, 0, 0}}\n"
    "  b[s] = {kind = DescKind.stand, mode = 0, attachment_kind = 1, fitting_kind = DescFitting.rail, fitting_style = 3,\n"
    "    extra_kind = 2, finish_kind = 1, part_count = 2, part_variants = {4, 5}, part_variants_b = {6, 7},\n"
    "    step_count = 0, step = Float4ValueA(0, 0, 0, 0), link_index = 3, attachment_variant = 8, param_d = 9,\n"
    "    param_e = 10, param_a = 11, colours_0 = {colour(1, 2, 3), colour(4, 5, 6)},\n"
    "    colours_1 = {colour(7, 8, 9), colour(10, 11, 12)}, colours_2 = {colour(13, 14, 15), colour(16, 17, 30)},\n"
    "    colours_3 = {colour(19, 20, 21), colour(22, 23, 24)}} end\n"
    "local templates = {slot_lists = slot_lists, a_tables = {Arc = a}, b_tables = {Choice4 = b},\n"
    "  templates = {{kind_a = SetupGroupChoiceA.Arc, kind_b = SetupGroupChoiceB.Choice4}}}\n"
    "local style = {slots = {}, textures_a = {}, textures_b = {}}\n";

class SceneRun : public EngineProgram {
protected:
    std::string data_file(const std::string& name) const { return dir_ + "/profile/data/" + name; }
    // A model set's model, the textures its set-up names, its animation data and its instance file
    // of seven instances ("stand").
    void write_stand() {
        write_data("models/crowd/base", triangle_model());
        for (const char* t : {"red_c", "skin_n", "skin_s"}) write_data(std::string(t) + ".dds", rgba_texture_4x4());
        write_data("models/crowd/animation.bin", idle_animation());
        write_data("models/crowd/stand.instances", stand_instances(7));
    }
    void write_data(const std::string& name, const std::string& bytes) {
        const std::string path = data_file(name);
        std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
        write_file(path, bytes);
    }
    // The device's calls of each frame, from the capture the headless device writes at presents.
    EngineRun run_captured(const std::string& code, const char* frames, std::vector<std::string>* frame_calls) {
        const std::string capture = dir_ + "/calls.txt";
        std::remove(capture.c_str());  // the device appends to it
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
    // The vector draws among a frame's calls: six-index fans with the vector program's shaders.
    static size_t vector_fill_draws(const std::string& calls) {
        size_t n = 0;
        std::stringstream in(calls);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("DrawIndexed ", 0) == 0 && line.find(" vs vs vector ps ps vector ") != std::string::npos) ++n;
        return n;
    }
    // The number after `label` in the text, from `from` on (-1 when it is not there).
    static long long number_after(const std::string& text, const std::string& label, size_t from = 0) {
        const size_t at = text.find(label, from);
        if (at == std::string::npos) return -1;
        return std::atoll(text.c_str() + at + label.size());
    }
};

