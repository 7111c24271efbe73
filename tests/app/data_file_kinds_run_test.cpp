// Data files that are no regular file, in the running engine: every kind of reader (the data
// files' whole-file reads, the script binding's file layer, the resource reads, the struct kinds'
// own open, layout documents, the picture node's files) refuses a FIFO or a folder in a file's
// place without waiting, and says once what stands there; the run goes on and ends. A layout
// document is read only when it is a regular file of at most 1 MiB, its size taken first, and
// each path that is no document gives one report naming the cause.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/app/scene_files.h"

namespace {

// One reader of each kind and the data file it reads.
struct Reader {
    const char* what;
    const char* file;  // below the profile's data folder, or (picture node) the test's folder
    bool in_data;
};
constexpr Reader kReaders[] = {
    {"struct kinds (their own open, at boot)", "scripts/struct_kinds.lua", true},
    {"team file (the data files, at boot)", "teams/teams.txt", true},
    {"font table (a whole-file read of the interface)", "ui/fonts.txt", true},
    {"layout document", "ui/kind_doc.layout", true},
    {"interface texture", "kinds/texture.png", true},
    {"image request (the script binding's file layer)", "kinds/picture.png", true},
    {"placed model (the data files' engine-heap read)", "kinds/model.mdl", true},
    {"model file slot (the resource reads)", "models/data/kind.bin", true},
    {"picture node (a file by its path)", "node.jpg", false},
};

constexpr const char* kReadEveryKind = R"(
local folder = ...
local ctx = engine.ui_environment.context
engine.framework:add_screen_with_view_model('kind_doc', PlainViewModel(), UiLayer.main, 0)
ctx:set_icon_texture('kinds/texture')
print('texture ready ' .. tostring(ctx:is_ready()))
local request = ImageRequest(engine.image_loader, 'kinds/picture.png')
request:update(0)
print('picture ' .. tostring(request:image() ~= nil))
local m = ModelObject(engine.scene, nil)
m.model_name = 'kinds/model.mdl'
m:set_visible(true)
local slot = ModelFileSlot()
slot:set_loader(engine.file_loader)
slot:read('kind')
print('node ' .. tostring(UiImageFile(engine.ui_environment):load_file(folder .. '/node.jpg')))
local parent = Matrix4()
function on_frame(frame, dt)
  m:update(dt, parent)
  if frame == 2 then print('frame 2 ran') end
end
function on_stop() m:release() request:dispose() end
)";

class DataFileKindsRun : public SceneRun {
protected:
    std::string path_of(const Reader& reader) const {
        return reader.in_data ? data_file(reader.file) : dir_ + "/" + reader.file;
    }
    // The lines of the error output that name the text.
    static std::vector<std::string> lines_naming(const std::string& err, const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream in(err);
        std::string line;
        while (std::getline(in, line))
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }
};

// Each reader kind meets a FIFO (that nothing writes: an open that waits for a writer waits for
// ever) and, in a second run, a folder.
TEST_F(DataFileKindsRun, EveryKindOfReaderRefusesAFifoOrAFolderWithoutWaitingAndSaysWhatItIs) {
    write_file(dir_ + "/kinds.lua", kReadEveryKind);
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        for (const Reader& reader : kReaders) {
            const std::string path = path_of(reader);
            std::system(("rm -rf '" + path + "' && mkdir -p \"$(dirname '" + path + "')\"").c_str());
            ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0644) : mkdir(path.c_str(), 0755), 0) << path;
        }
        bool timed_out = false;
        const EngineRun r =
            run_within({"--frames", "2", "--profile", dir_ + "/profile", dir_ + "/kinds.lua", dir_}, 30, &timed_out);
        EXPECT_FALSE(timed_out) << "the engine waited on a data file";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "frame 2 ran");
        EXPECT_HAS(r.out, "texture ready false");
        EXPECT_HAS(r.out, "picture false");
        EXPECT_HAS(r.out, "node false");
        const std::string kind = fifo ? "' is a FIFO, not a regular file" : "' is a folder, not a regular file";
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(reader.what);
            const std::vector<std::string> lines = lines_naming(r.err, path_of(reader) + "'");
            EXPECT_EQ(lines.size(), 1u) << r.err;
            if (!lines.empty()) {
                EXPECT_HAS(lines[0], path_of(reader) + kind);
            }
        }
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// The paths of screens' layout documents that are no document: each gives one report that names
// the cause, and none is also called missing.
TEST_F(DataFileKindsRun, EachLayoutDocumentPathThatIsNoDocumentGivesOneReportNamingTheCause) {
    const std::string ui = data_file("ui");
    std::system(("mkdir -p '" + ui + "'").c_str());
    ASSERT_EQ(mkdir((ui + "/folder.layout").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((ui + "/fifo.layout").c_str(), 0644), 0);
    // Sparse: the bound is checked by the size, before a byte is read.
    write_file(ui + "/sparse.layout", "");
    ASSERT_EQ(truncate((ui + "/sparse.layout").c_str(), 3LL << 30), 0);
    ASSERT_EQ(symlink((ui + "/gone.layout").c_str(), (ui + "/dangling.layout").c_str()), 0);
    const struct {
        const char* screen;
        std::string named;  // what the report names
        std::string cause;
    } rows[] = {
        {"folder", ui + "/folder.layout'", "' is a folder, not a regular file; it is not read"},
        {"sparse", ui + "/sparse.layout'", "' is 3221225472 bytes, more than the 1048576 bytes it may be; it is not read"},
        {"dangling", ui + "/dangling.layout'", "' is a symbolic link to nothing; it is not read"},
        {"con", "'ui/con.layout'", "the file name 'ui/con.layout' is refused (a device name on Windows"},
        {"missing", ui + "/missing.layout'", "interface: no layout document '" + ui + "/missing.layout' or '"},
        // Last: an open that waits for a writer holds every document after it.
        {"fifo", ui + "/fifo.layout'", "' is a FIFO, not a regular file; it is not read"},
    };
    std::string script;
    for (const auto& row : rows)
        script += std::string("engine.framework:add_screen_with_view_model('") + row.screen +
                  "', PlainViewModel(), UiLayer.main, 0)\n";
    script += "function on_frame(frame) if frame == 2 then print('frame 2 ran') end end\n";
    write_file(dir_ + "/documents.lua", script);
    bool timed_out = false;
    const EngineRun r = run_within({"--frames", "2", "--profile", dir_ + "/profile", dir_ + "/documents.lua"}, 30, &timed_out);
    EXPECT_FALSE(timed_out) << "the engine waited on a layout document";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "frame 2 ran");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen);
        const std::vector<std::string> lines = lines_naming(r.err, row.named);
        EXPECT_EQ(lines.size(), 1u) << r.err;
        if (!lines.empty()) {
            EXPECT_HAS(lines[0], row.cause);
        }
    }
    EXPECT_EQ(lines_naming(r.err, "no layout document").size(), 1u) << r.err;
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
