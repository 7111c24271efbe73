// The build's programs and data folder for the engine-run tests (see engine_program.h).
#include "tests/app/engine_program.h"

const char kEngineExecutable[] = ENGINE_EXECUTABLE;
const char kMakeShaderSet[] = MAKE_SHADER_SET;
const char kEngineDataDir[] = ENGINE_DATA_DIR;
