# The script machine: LuaJIT from Debian's source package, which tools/luajit_source.sh keeps
# unpacked (with Debian's patches applied) in the dependency cache outside the clone. Each build
# folder copies the tree and compiles it once with the engine's configuration: the 64-bit object
# layout (GC64, the x86-64 default of this release), the interpreter only and no foreign-function
# interface, both compiled out, and pairs and ipairs honouring the __pairs and __ipairs metamethods
# (our patch, luajit-pairs-metamethods.patch, switches on just that part of the library's Lua 5.2
# compatibility), and a query that tells a finalizer whether the collector called it for its own
# object (luajit-finalizer-query.patch), the host's names for calls the calling instruction does
# not name, in argument errors (luajit-call-names.patch), and the out-of-memory error of a fast
# function's own path put into that function's frame rather than over a live slot below it
# (luajit-memory-error-slot.patch), and the characters of a string pushed from C copied before the
# collector step the push takes, whose finalizers may free them (luajit-push-before-collect.patch),
# bounds on what nests on the C stack: coroutine resumes, and calls into the script machine from C
# within a room kept at the stack's end, which are the error "stack overflow"
# (luajit-resume-depth.patch), and the
# instructions left before a count hook read and set, so that a hook swapped for a while keeps its
# count (luajit-hook-count-left.patch). Results: a static library linked into the engine and its
# tests, and the library's own standalone interpreter, which only the benchmarks use.
include(ExternalProject)

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/tools/luajit_source.sh
  OUTPUT_VARIABLE LUAJIT_SOURCE_DIR
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE luajit_source_result)
if(NOT luajit_source_result EQUAL 0 OR NOT EXISTS "${LUAJIT_SOURCE_DIR}/src/lua.h")
  message(FATAL_ERROR "LuaJIT's source package is not in the dependency cache and could not be "
                      "fetched; run tools/setup.sh (as root, with access to the package archive)")
endif()
message(STATUS "LuaJIT source: ${LUAJIT_SOURCE_DIR}")

set(LUAJIT_BUILD_JOBS 4 CACHE STRING "Parallel jobs for compiling LuaJIT")
set(LUAJIT_XCFLAGS "-DLUAJIT_DISABLE_JIT -DLUAJIT_DISABLE_FFI -DLUAJIT_ENABLE_PAIRS_METAMETHODS")
if(ENGINE_SHARED_MODULES)
  # The library goes into one shared library of its own (below), so it is compiled relocatable.
  string(APPEND LUAJIT_XCFLAGS " -fPIC")
endif()
set(luajit_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-pairs-metamethods.patch)
set(luajit_finalizer_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-finalizer-query.patch)
set(luajit_call_names_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-call-names.patch)
set(luajit_memory_error_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-memory-error-slot.patch)
set(luajit_push_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-push-before-collect.patch)
set(luajit_resume_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-resume-depth.patch)
set(luajit_hook_patch ${CMAKE_CURRENT_LIST_DIR}/luajit-hook-count-left.patch)

set(luajit_root ${CMAKE_BINARY_DIR}/third_party/luajit)
set(luajit_tree ${luajit_root}/tree)
set(LUAJIT_LIBRARY ${luajit_tree}/src/libluajit.a)
set(LUAJIT_INTERPRETER ${luajit_tree}/src/luajit)
set(LUAJIT_INCLUDE_DIR ${luajit_root}/include)

# The public headers are plain files of the source tree: copied at configure time, so the engine's
# sources compile without waiting for the library.
file(MAKE_DIRECTORY ${LUAJIT_INCLUDE_DIR})
foreach(header lua.h lualib.h lauxlib.h luaconf.h luajit.h lua.hpp)
  configure_file(${LUAJIT_SOURCE_DIR}/src/${header} ${LUAJIT_INCLUDE_DIR}/${header} COPYONLY)
endforeach()

# The same install prefix as the distribution's build, so the default module search paths of
# package.path and package.cpath stay those scripts had before.
set(luajit_paths PREFIX=/usr)
if(CMAKE_LIBRARY_ARCHITECTURE)
  list(APPEND luajit_paths MULTILIB=lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()

set(luajit_cc ${CMAKE_C_COMPILER})
if(CMAKE_C_COMPILER_LAUNCHER)
  list(JOIN CMAKE_C_COMPILER_LAUNCHER " " luajit_launcher)
  set(luajit_cc "${luajit_launcher} ${CMAKE_C_COMPILER}")
endif()

ExternalProject_Add(luajit_build
  PREFIX ${luajit_root}
  SOURCE_DIR ${luajit_tree}
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E rm -rf ${luajit_tree}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${LUAJIT_SOURCE_DIR} ${luajit_tree}
  UPDATE_COMMAND ""
  PATCH_COMMAND patch -p1 --quiet -i ${luajit_patch}
  COMMAND patch -p1 --quiet -i ${luajit_finalizer_patch}
  COMMAND patch -p1 --quiet -i ${luajit_call_names_patch}
  COMMAND patch -p1 --quiet -i ${luajit_memory_error_patch}
  COMMAND patch -p1 --quiet -i ${luajit_push_patch}
  COMMAND patch -p1 --quiet -i ${luajit_resume_patch}
  COMMAND patch -p1 --quiet -i ${luajit_hook_patch}
  CONFIGURE_COMMAND ""
  BUILD_IN_SOURCE 1
  BUILD_COMMAND make -C src -j${LUAJIT_BUILD_JOBS} BUILDMODE=static ${luajit_paths} "CC=${luajit_cc}"
                "XCFLAGS=${LUAJIT_XCFLAGS}" Q=@ E=@:
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${LUAJIT_LIBRARY} ${LUAJIT_INTERPRETER}
  LOG_BUILD ON
  LOG_OUTPUT_ON_FAILURE ON)

# A changed patch, list of patches or configuration copies, patches and compiles the tree again.
set(luajit_patches ${luajit_patch} ${luajit_finalizer_patch} ${luajit_call_names_patch} ${luajit_memory_error_patch}
                   ${luajit_push_patch} ${luajit_resume_patch} ${luajit_hook_patch})
file(CONFIGURE OUTPUT ${luajit_root}/configuration.txt
     CONTENT "${LUAJIT_SOURCE_DIR}\n${LUAJIT_XCFLAGS}\n${luajit_paths}\n${luajit_patches}\n")
ExternalProject_Add_StepDependencies(luajit_build download ${luajit_patches} ${luajit_root}/configuration.txt)

add_library(luajit INTERFACE)
target_include_directories(luajit SYSTEM INTERFACE ${LUAJIT_INCLUDE_DIR})
if(ENGINE_SHARED_MODULES)
  # With shared modules the static library is wrapped whole in one shared library, so that every
  # module and program calls the same single copy of the script machine.
  file(WRITE ${luajit_root}/luajit_shared.c "/* LuaJIT's static library, linked whole. */\n")
  add_library(luajit_shared SHARED ${luajit_root}/luajit_shared.c)
  set_target_properties(luajit_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_dependencies(luajit_shared luajit_build)
  target_link_libraries(luajit_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${LUAJIT_LIBRARY}>" m dl)
  target_link_libraries(luajit INTERFACE luajit_shared)
else()
  target_link_libraries(luajit INTERFACE ${LUAJIT_LIBRARY} m dl)
endif()
add_dependencies(luajit luajit_build)
