# One module per folder. A module is an OBJECT library; executables link the closure of the
# modules they need, so every static registration of those modules is linked in. Dependencies
# between modules are kept in the ENGINE_DEPS property rather than as CMake links, so modules
# that need each other (start-up registries and the binding runtime) may name each other.
#
# With ENGINE_SHARED_MODULES a module is a shared library instead (all of them in <build>/lib).
# The checked builds use it: their instrumented code is several times larger, and as object
# libraries every one of the ~150 test, replay and benchmark programs would carry its own copy of
# nearly the whole engine. Start-up registrations still run for every module a program links
# (the checked runs also prove that no static initialiser reads another file's globals, so the
# libraries' initialisation order does not matter). Undefined symbols of a module are resolved
# when the program is linked, against the closure it links.
option(ENGINE_SHARED_MODULES "Build each module as a shared library" OFF)
if(ENGINE_SHARED_MODULES)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  # Every module the closure names is loaded, even one only its start-up registrations reach.
  add_link_options(LINKER:--no-as-needed)
  set(ENGINE_MODULE_KIND SHARED)
else()
  set(ENGINE_MODULE_KIND OBJECT)
endif()

set(ENGINE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Wno-invalid-offsetof)

# engine_module(NAME <target> SOURCES <files...> [DEPS <modules...>] [LIBS <external targets...>])
function(engine_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${M_NAME} ${ENGINE_MODULE_KIND} ${M_SOURCES})
  if(ENGINE_SHARED_MODULES)
    set_target_properties(${M_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${M_NAME} PRIVATE ${ENGINE_WARNINGS})
  target_link_libraries(${M_NAME} PUBLIC ${M_LIBS} Threads::Threads)
  set_property(TARGET ${M_NAME} PROPERTY ENGINE_DEPS ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY ENGINE_MODULES ${M_NAME})
endfunction()

function(engine_module_closure out)
  set(result)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue t)
    if(NOT t IN_LIST result)
      list(APPEND result ${t})
      get_property(deps TARGET ${t} PROPERTY ENGINE_DEPS)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# engine_link(<target> <modules...>): links the objects of the modules and of everything they need.
function(engine_link target)
  engine_module_closure(mods ${ARGN})
  target_link_libraries(${target} PRIVATE ${mods})
  target_compile_options(${target} PRIVATE ${ENGINE_WARNINGS})
endfunction()

# engine_link_all(<target>): every module of the engine (control faces of the host layers,
# which only tests link, excluded).
function(engine_link_all target)
  get_property(mods GLOBAL PROPERTY ENGINE_MODULES)
  list(FILTER mods EXCLUDE REGEX "_testing$")
  engine_link(${target} ${mods})
endfunction()

# engine_test(NAME <target> SOURCES <files...> MODULES <modules...> [LIBS <libs...>])
function(engine_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;MODULES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  engine_link(${T_NAME} ${T_MODULES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock engine_test_main)
  engine_test_options(${T_NAME})
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
