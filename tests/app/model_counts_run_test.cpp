// Model files whose counts their bytes cannot hold, in the running engine: a model placed in the
// scene and the same file loaded through the resource service (as a model set's part) are both
// refused at once, reported with the path as no model file, and nothing of them is drawn.
#include "tests/app/scene_files.h"

namespace {

// The byte offset of the first mesh record of a model file (header field 32 leads to the mesh
// table, whose first entry leads to the record).
size_t first_mesh(const std::string& blob) {
    const auto follow = [&blob](size_t field) {
        int32_t rel = 0;
        std::memcpy(&rel, &blob[field], 4);
        return field + static_cast<size_t>(static_cast<int64_t>(rel));
    };
    return follow(follow(32) + 4);
}

std::string with_word(std::string blob, size_t at, uint32_t value) {
    std::memcpy(&blob[at], &value, 4);
    return blob;
}

// The mesh record's vertex count is at byte 32, its index count at 44; the joint table's second
// record (its parent at byte 4) follows the first, 72 bytes on, after the count.
enum class Damage { vertices, indices, index_value, parent };
struct Row {
    const char* what;
    bool skinned;  // the file is the processor-skinned triangle (whose mesh's vertices are copied)
    Damage damage;
    uint32_t value;
};

std::string damaged(const Row& row) {
    std::string blob = row.skinned ? skinned_triangle_model() : triangle_model();
    const size_t mesh = first_mesh(blob);
    switch (row.damage) {
        case Damage::vertices: return with_word(blob, mesh + 32, row.value);
        case Damage::indices: return with_word(blob, mesh + 44, row.value);
        case Damage::index_value: {
            // The triangle's last index, the last two bytes of the file.
            const uint16_t v = static_cast<uint16_t>(row.value);
            std::memcpy(&blob[blob.size() - 2], &v, 2);
            return blob;
        }
        case Damage::parent: {
            int32_t rel = 0;
            std::memcpy(&rel, &blob[28], 4);
            return with_word(blob, 28 + static_cast<size_t>(rel) + 4 + 72 + 4, row.value);
        }
    }
    return blob;
}

// The same file placed as a model object and named as the part of a model set: the set reads its
// model through the resource service.
constexpr const char* kPlaceBoth = R"(
local m = ModelObject(engine.scene, nil)
m.model_name = 'models/placed.mdl'
m:set_visible(true)
local parent = Matrix4()
local setup = { kinds = { base = { { name = 'alpha', model = 'base', width = 4, height = 4,
                                     variants = { red = { 'red', 'red', 'skin' } } } } } }
local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil,
                              'stand', setup, 3, false)
function on_frame(frame, dt)
  m:update(dt, parent)
  if set:finish_loading() then print('set loaded in frame ' .. frame) end
end
function on_stop() m:release() set:release_gpu() m, set = nil, nil collectgarbage() end
)";

class ModelCountsRun : public SceneRun {
protected:
    // The set's textures, animation and instances (as the model set test writes them).
    void write_set_files() {
        for (const char* t : {"red_c", "skin_n", "skin_s"}) write_data(std::string(t) + ".dds", rgba_texture_4x4());
        write_data("models/crowd/animation.bin", idle_animation());
        write_data("models/crowd/stand.instances", stand_instances(1));
    }
};

TEST_F(ModelCountsRun, CountsTheFileCannotHoldAreRefusedByPlacementAndThroughTheResourceService) {
    write_set_files();
    // The first row's skinned mesh states 30 million vertices of 58 bytes (1.7 GB copied) in a file of
    // 600 bytes; the index counts overflow three times a triangle count as an int.
    const Row rows[] = {
        {"a vertex count past the streams", true, Damage::vertices, 30000000},
        {"index count 0x7FFFFFFF", false, Damage::indices, 0x7FFFFFFFu},
        {"index count 0xD860EDF0", false, Damage::indices, 0xD860EDF0u},
        {"an index past the vertex count", false, Damage::index_value, 3},
        {"a joint parent of -7", true, Damage::parent, static_cast<uint32_t>(-7)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string bytes = damaged(row);
        ASSERT_LT(bytes.size(), 700u);
        write_data("models/placed.mdl", bytes);
        write_data("models/crowd/base", bytes);
        std::vector<std::string> frames;
        const EngineRun r = run_captured(kPlaceBoth, "3", &frames);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const auto& [user, name] : {std::pair<const char*, const char*>{"3-D scene", "models/placed.mdl"},
                                         {"resources", "models/crowd/base"}}) {
            const std::string where = std::string(user) + ": '" + data_file(name) + "'";
            const size_t at = r.err.find(where);
            EXPECT_NE(at, std::string::npos) << r.err;
            if (at == std::string::npos) continue;
            EXPECT_EQ(at, r.err.rfind(where)) << "reported more than once:\n" << r.err;
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            EXPECT_HAS(line, "is not a model file (damaged or of another kind); the model is left out");
        }
        EXPECT_HAS(r.out, "1 models left out");
        EXPECT_LACKS(r.out, "set loaded");
        EXPECT_EQ(frames.size(), 3u) << r.out;
        for (const std::string& calls : frames) EXPECT_LACKS(calls, "DrawIndexed");
        EXPECT_SHUTDOWN(r, kDevicesReleased);
    }
}

}  // namespace
