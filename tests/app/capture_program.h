#pragma once
// Engine runs of a script over the fixture's profile with the headless device's frame capture on:
// the last frame's draws are read back into `draws_`.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"
#include "tests/app/render_capture.h"

class CaptureProgram : public EngineProgram {
protected:
    // Writes the script as case.lua and runs it for the frames.
    EngineRun run_script(const std::string& code, int frames) {
        write_file(dir_ + "/case.lua", code);
        const std::string capture = dir_ + "/capture.txt";
        std::remove(capture.c_str());
        setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
        EngineRun r = run({"--frames", std::to_string(frames), "--profile", dir_ + "/profile", dir_ + "/case.lua"});
        unsetenv("ENGINE_RENDER_CAPTURE");
        draws_ = parse_capture(read_file(capture));
        return r;
    }
    std::vector<CapturedDraw> draws_;
};
