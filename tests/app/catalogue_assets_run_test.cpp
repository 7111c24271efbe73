// Record catalogues and text maps in the running engine: a script loads them by name from the data
// files through the engine's asset library (`engine.blobs`), reads a catalogue's groups and string
// lists and a text map's texts, and gets nothing for damaged files, each reported once by path.
#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/support/test_catalogue_writer.h"

namespace {

// Builds a small valid catalogue and text map in memory, writes them and damaged copies into a
// profile's data folder, then runs one engine process whose script prints what it could load. The
// fixture does all the file work before the run, and the test matches the printed lines against
// the contents written there, so the two must change together. Script results are checked on
// standard output and load reports on standard error.
std::string bytes_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
// Copies through memcpy because the offset need not be aligned. There is no bounds check: at + 4
// must not exceed the size.
int32_t word_of(const std::string& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Takes the bytes by value, so each damaged file starts from the intact original and carries just
// one changed word.
std::string with_word(std::string b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
}
// Steps on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class CatalogueAssetsRun : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        // Parents come first because mkdir makes one level at a time. It also fails on a folder
        // that already exists, so the directory must start without a profile.
        for (const char* folder : {"/profile", "/profile/data", "/profile/data/text"})
            ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0) << folder;
        TestCatalogWriter w;
        w.groups = {TestCatalogGroup{"greet",
                                     {TestCatalogRecord{{}, "hello", 1, {"hi"}, "Hello there"},
                                      TestCatalogRecord{{2}, "wave", 1, {}, "A wave"}},
                                     {"alpha", "beta"}},
                    TestCatalogGroup{"single", {TestCatalogRecord{{}, "only", 0, {}, "Only one"}}}};
        const std::string catalogue = bytes_of(w.build());
        ASSERT_FALSE(catalogue.empty());
        const std::string text_map =
            bytes_of(build_test_text_map({{"over", "Over the wicket"}, {"round", "Round the wicket"}}));
        const std::string folder = dir_ + "/profile/data/text/";
        write_file(folder + "lines.catalogue", catalogue);
        // The group table's offset is read from the built bytes, so the damage below still hits
        // the first group if the writer's layout moves.
        write_file(folder + "lines.textmap", text_map);
        // Damaged files: cut short, an offset out of range, a count that runs over the block.
        const size_t groups = static_cast<size_t>(word_of(catalogue, 8));
        write_file(folder + "cut.catalogue", catalogue.substr(0, catalogue.size() / 2));
        write_file(folder + "far.catalogue", with_word(catalogue, groups, 1 << 24));    // first record of "greet"
        write_file(folder + "count.catalogue", with_word(catalogue, groups + 4, 4000));  // its record count
        // Twelve bytes end just after the first record's offset, so the count still promises two
        // records whose data is gone.
        write_file(folder + "cut.textmap", text_map.substr(0, 12));
        write_file(folder + "far.textmap", with_word(text_map, 8, 1 << 24));  // the first record's offset
        write_file(folder + "count.textmap", with_word(text_map, 0, 1 << 28));
    }
};

TEST_F(CatalogueAssetsRun, ScriptsLoadCataloguesAndTextMapsAndDamagedFilesGiveNothing) {
    // The catalogue is loaded twice and not released before its lookup, hence 2; the text map is
    // loaded once and released, hence 0.
    write_file(dir_ + "/case.lua", R"(
local cat = engine.blobs:load('text/lines.catalogue')
print('groups ' .. tostring(cat:has_group('greet')) .. ' ' .. tostring(cat:has_group('absent')))
local out = {}
for i, s in cat:string_list('greet'):entries() do out[#out + 1] = i .. '=' .. s end
print('strings ' .. table.concat(out, ','))
print('pick ' .. cat:pick(Lcg31(12345), 'single') .. ' ' .. cat:pick_of_kind(Lcg31(1), 'greet', 1))
print('shared ' .. tostring(engine.blobs:load('text/lines.catalogue'):has_group('single')) .. ' ' .. engine.blobs:lookup('text/lines.catalogue'))
local texts = engine.blobs:load('text/lines.textmap')
print('text ' .. texts:get('round') .. ' ' .. tostring(texts:get('under')))
engine.blobs:release(texts)
print('released ' .. engine.blobs:lookup('text/lines.textmap'))
local names = {'cut.catalogue', 'far.catalogue', 'count.catalogue', 'cut.textmap', 'far.textmap', 'count.textmap',
               'absent.catalogue'}
for pass = 1, 2 do
  for _, name in ipairs(names) do
    print('refused ' .. name .. ' ' .. tostring(engine.blobs:load('text/' .. name) == nil))
  end
end
engine.stop()
)");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/case.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "groups true false");
    EXPECT_HAS(r.out, "strings 1=alpha,2=beta");
    // "single" has one record, so the seed cannot matter; the second pick, from "greet", is left
    // unchecked after the space.
    EXPECT_HAS(r.out, "pick Only one ");
    EXPECT_HAS(r.out, "shared true 2");
    EXPECT_HAS(r.out, "text Round the wicket nil");
    EXPECT_HAS(r.out, "released 0");
    for (const char* name : {"cut.catalogue", "far.catalogue", "count.catalogue", "cut.textmap", "far.textmap",
                             "count.textmap", "absent.catalogue"}) {
        // Two refusals, one for each pass of the script's loop.
        EXPECT_EQ(count_of(r.out, std::string("refused ") + name + " true"), 2u) << name << r.out;
        // Reported once, with the file's path, however often it is asked for.
        EXPECT_EQ(count_of(r.err, std::string("profile/data/text/") + name + "'"), 1u) << name << r.err;
    }
    EXPECT_HAS(r.err, "cut.catalogue' is not a record catalogue");
    EXPECT_HAS(r.err, "count.textmap' is not a text map");
    EXPECT_HAS(r.err, "absent.catalogue' cannot be read");
}

}  // namespace
