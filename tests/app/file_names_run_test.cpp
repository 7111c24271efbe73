// One table of refused file names, run through every file interface a script reaches in the
// running engine: the file service (engine.files), the user file store, the file systems the
// saved forms take (the save folder and the data files, through the name list), the field grid,
// recordings and the vector document's text export. Each name is refused with one report (or,
// for a name a script argument cannot carry, one script error), gives the interface's failure
// result, and no file is touched.
#include <map>
#include <set>
#include <sstream>

#include "tests/app/engine_program.h"

namespace {

// The names: leaving the folder, empty steps, separators and drives of the target platform,
// control characters, the temporary files' ending, names that are another file or a device on the
// target platform (trailing dots and spaces, the temporary ending in another case, device names,
// with the superscript digits and the console's), the characters that platform refuses, a zero
// byte and an overlong name.
std::vector<std::string> refused_names(const std::string& outside) {
    return {"",
            ".",
            "..",
            "../escape",
            "a/../../escape",
            "./x",
            "a/./b",
            "a//b",
            "folder/",
            "/etc/passwd",
            outside,
            "a\\b",
            "..\\escape",
            "C:name",
            "file.bin:hidden",
            "line\nbreak",
            "tab\tname",
            "carriage\rreturn",
            "bell\x07",
            "escape\x1b[31m",
            "delete\x7f",
            "p.grid.~tmp",
            "folder.~tmp/x",
            "p.grid.~TMP",
            "p.grid.~tmp.",
            "p.grid.~tmp ",
            "name.",
            "name ",
            "NUL",
            "con.txt",
            "Com3",
            "lpt9.log",
            "aux/x",
            "prn .txt",
            "COM\xC2\xB9",
            "LPT\xC2\xB2",
            "com\xC2\xB3.txt",
            "CONIN$",
            "conout$.txt",
            "what?",
            "star*",
            "<in",
            "out>",
            "pipe|name",
            "quote\"d",
            std::string("zero\0../escape", 14),
            std::string(1001, 'n')};
}

// A Lua string literal of any bytes.
std::string lua_literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) out += "\\" + std::to_string(c);
    return out + "\"";
}

// Each interface: its Lua call on `name` giving a result text, and that text for a refused name.
// `argument_error`: a name with a zero byte raises the script argument error (the interface takes
// a plain text); the others take the whole string and refuse it like any other name.
struct Interface {
    const char* name;
    const char* call;
    const char* refused;
    bool argument_error;
};

const Interface kInterfaces[] = {
    {"files_write", "local h = engine.files:write(name, UserFileBytes('x')) return h:state() .. ' ' .. h:result()",
     "2 1048584", true},
    {"files_read", "local h = engine.files:read(name, AsyncReadTarget()) return h:state() .. ' ' .. h:result()",
     "2 1048584", true},
    {"user_file", "local d = UserFileDescriptor() d.folder, d.file = 'games', name "
                  "return engine.user_files:write(engine.user, d, UserFileBytes('x'), nil, UserFileBytes(), true)",
     "error", false},
    {"user_folder", "local d = UserFileDescriptor() d.folder, d.file = name, 'data' "
                    "return engine.user_files:write(engine.user, d, UserFileBytes('x'), nil, UserFileBytes(), true)",
     "error", false},
    {"save_files", "return NameList():load(engine.save_files, name)", "false", true},
    {"data_files", "return NameList():load(engine.data_files, name)", "false", true},
    {"grid_save", "return FieldGrid(8, 8, 0):save(engine.services, name)", "false", true},
    {"grid_load", "return FieldGrid(8, 8, 0):load(engine.services, name)", "false", true},
    {"recording_save", "return Recording(engine.services, false):save(name, {id = 1})", "false", true},
    {"recording_load", "return RecordingSet(engine.services):read_header(name).id", "nil", true},
    {"vector_export", "VectorDocument():export_text(engine.services, name) return 'none'", "none", true},
};

// Every file below the folder, with its size (but the journal's, which every run rewrites, and
// the profile lock's, which holds the running process's id: its digits differ from run to run).
std::set<std::string> listing(const std::string& folder) {
    const std::string list = folder + "/../listing.txt";
    std::system(("cd '" + folder + "' && find . -printf '%p %s\\n' | sort > '" + list + "'").c_str());
    std::set<std::string> lines;
    std::istringstream in(read_file(list));
    for (std::string line; std::getline(in, line);) {
        if (line.find("/events/") != std::string::npos) continue;
        lines.insert(line.rfind("./engine.lock ", 0) == 0 ? "./engine.lock" : line);
    }
    return lines;
}

class FileNames : public EngineProgram {
protected:
    // One run calling every interface with every name: stdout gets "<interface> <n> <result>",
    // and stderr a marker line before each call, so what a call reports follows its marker.
    EngineRun run_names(const std::vector<std::string>& names) {
        std::string script = "local names = {\n";
        for (const std::string& n : names) script += "  " + lua_literal(n) + ",\n";
        script += "}\nlocal calls = {\n";
        for (const Interface& i : kInterfaces)
            script += "  {'" + std::string(i.name) + "', function(name) " + i.call + " end},\n";
        script += R"(}
for _, call in ipairs(calls) do
  for n, name in ipairs(names) do
    io.stderr:write("-- " .. call[1] .. " " .. n .. "\n")
    local ok, result = pcall(call[2], name)
    if not ok then io.stderr:write(tostring(result):match("^[^\n]*") .. "\n") result = "error" end
    print(call[1] .. " " .. n .. " " .. tostring(result))
  end
end
)";
        write_file(dir_ + "/names.lua", script);
        return run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/names.lua"});
    }
};

TEST_F(FileNames, EveryInterfaceRefusesEveryBadNameWithOneReportAndTouchesNoFile) {
    const std::string outside = dir_ + "/escaped";
    const std::vector<std::string> names = refused_names(outside);
    // A run with no names makes every file a run makes by itself.
    const EngineRun empty = run_names({});
    ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
    const std::set<std::string> before = listing(dir_ + "/profile");

    const EngineRun r = run_names(names);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // What followed each marker in stderr, up to the next one.
    std::map<std::string, std::vector<std::string>> reports;
    std::string current;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) {
        if (line.rfind("-- ", 0) == 0)
            current = line.substr(3);
        else
            reports[current].push_back(line);
    }
    const std::set<std::string> devices = {"NUL", "con.txt", "Com3", "COM\xC2\xB9", "LPT\xC2\xB2", "com\xC2\xB3.txt",
                                           "CONIN$", "conout$.txt"};
    for (const Interface& i : kInterfaces) {
        for (size_t n = 0; n < names.size(); ++n) {
            const std::string call = std::string(i.name) + " " + std::to_string(n + 1);
            SCOPED_TRACE(call + ": '" + names[n] + "'");
            const bool zero = names[n].find('\0') != std::string::npos;
            const std::string result = zero && i.argument_error ? "error" : i.refused;
            EXPECT_HAS(r.out, call + " " + result + "\n");
            ASSERT_EQ(reports[call].size(), 1u) << r.err;
            const std::string& report = reports[call][0];
            if (result == "error") {
                EXPECT_TRUE(report.find("unsafe user file name: the name '") != std::string::npos ||
                            report.find("a zero byte is inside the name") != std::string::npos)
                    << report;
            } else {
                EXPECT_HAS(report, "is refused (");
            }
            // Every device name, whatever its spelling, gives the one device report.
            if (devices.count(names[n])) {
                EXPECT_HAS(report, "a device name on Windows (");
            }
        }
    }
    EXPECT_EQ(listing(dir_ + "/profile"), before) << "no file was made, changed or removed";
    EXPECT_FALSE(exists(outside));
    EXPECT_FALSE(exists(dir_ + "/escape"));
    EXPECT_FALSE(exists(dir_ + "/profile/escape"));
}

// How long the steps of a name written to may be: a folder's name at most 255 bytes, a file's own
// name at most 250 (its write's temporary file adds '.~tmp', and a name has at most 255). A longer
// one is refused where it is given, with a report naming the bound, and no file is touched; one
// within the bounds is written. A read is not held to the write's bound. A user file's whole path
// is bounded (261 characters): one that would be longer fails, its report naming that bound.
TEST_F(FileNames, NamesWrittenToAreRefusedPastTheirStepBoundNamingIt) {
    const std::string a250(250, 'a'), a251(251, 'b'), a255(255, 'c'), f255(255, 'd'), f256(256, 'e');
    const struct {
        const char* what;
        std::string call;       // Lua giving the result text, with `name` set
        std::string name;
        const char* result;
        const char* report;  // a part of the one report, or null: none
    } rows[] = {
        {"file name of 250", "return files_write(name)", "s/" + a250, "3 0", nullptr},
        {"file name of 251", "return files_write(name)", "s/" + a251, "2 1048584", "longer than 250 bytes"},
        {"file name of 255", "return files_write(name)", "s/" + a255, "2 1048584", "longer than 250 bytes"},
        {"folder name of 255", "return files_write(name)", f255 + "/x", "3 0", nullptr},
        {"folder name of 256", "return files_write(name)", f256 + "/x", "2 1048584", "a folder name longer than 255 bytes"},
        {"grid of 250", "return FieldGrid(8, 8, 0):save(engine.services, name)", a250, "true", nullptr},
        {"grid of 251", "return FieldGrid(8, 8, 0):save(engine.services, name)", a251, "false", "longer than 250 bytes"},
        {"read of 255", "return files_read(name)", "s/" + a255, "2 1048578", nullptr},
        {"user file of 180", "return user_write(name)", std::string(180, 'u'), "3 0", nullptr},
        // Last: its job reports as it ends, in a later frame, after every row's marker.
        {"user file of 250", "return user_write(name)", std::string(250, 'v'), "2 2147942606",
         "its path, temporary file included, would be longer than 261 characters"},
    };
    std::string script = R"(
local waits = {}
local function wait(h) local n = #waits + 1 waits[n] = h return n end
function files_write(name) return wait(engine.files:write(name, UserFileBytes('x'))) end
function files_read(name) return wait(engine.files:read(name, AsyncReadTarget())) end
function user_write(name)
  local d = UserFileDescriptor() d.folder, d.file = 'long', name
  return wait(engine.user_files:write(engine.user, d, UserFileBytes('x'), nil, UserFileBytes(), true))
end
local rows = {
)";
    for (const auto& row : rows)
        script += "  {" + lua_literal(row.name) + ", function(name) " + row.call + " end},\n";
    script += R"(}
local pending = {}
for i, row in ipairs(rows) do
  io.stderr:write("-- row " .. i .. "\n")
  local ok, result = pcall(row[2], row[1])
  if not ok then io.stderr:write(tostring(result):match("^[^\n]*") .. "\n") print("row " .. i .. " error")
  elseif type(result) == "number" and rows[i][2] ~= nil and waits[result] then pending[i] = waits[result]
  else print("row " .. i .. " " .. tostring(result)) end
end
function on_frame()
  local left = false
  for i, h in pairs(pending) do
    h:update()
    if h:finished() then print("row " .. i .. " " .. h:state() .. " " .. string.format("%d", h:result())) pending[i] = nil
    else left = true end
  end
  if not left then engine.stop() end
end
)";
    write_file(dir_ + "/steps.lua", script);
    const EngineRun r = run({"--frames", "300", "--profile", dir_ + "/profile", dir_ + "/steps.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, std::vector<std::string>> reports;
    std::string current;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) {
        if (line.rfind("-- ", 0) == 0)
            current = line.substr(3);
        else
            reports[current].push_back(line);
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string tag = "row " + std::to_string(i + 1);
        EXPECT_HAS(r.out, tag + " " + rows[i].result + "\n");
        const std::vector<std::string>& said = reports[tag];
        if (rows[i].report) {
            EXPECT_EQ(said.size(), 1u) << r.err;
            EXPECT_HAS(said.empty() ? std::string() : said[0], rows[i].report);
        } else {
            EXPECT_TRUE(said.empty()) << r.err;
        }
    }
    EXPECT_TRUE(exists(dir_ + "/profile/files/s/" + a250));
    EXPECT_FALSE(exists(dir_ + "/profile/files/s/" + a251));
    EXPECT_TRUE(exists(dir_ + "/profile/data/fieldgrids/" + a250));
    EXPECT_TRUE(exists(dir_ + "/profile/saves/game/long/" + std::string(180, 'u') + ".usf"));
}

}  // namespace
