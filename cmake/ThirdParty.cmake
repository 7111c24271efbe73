# Libraries the engine calls, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(third_party_stb INTERFACE)
target_include_directories(third_party_stb SYSTEM INTERFACE /usr/include/stb)
target_link_libraries(third_party_stb INTERFACE stb)

include(${CMAKE_CURRENT_LIST_DIR}/LuaJIT.cmake)
# The script machine's headers are part of the binding core's public headers.
include_directories(SYSTEM ${LUAJIT_INCLUDE_DIR})
