# Memory-checking builds, each in its own build folder (see CMakePresets.json):
#   ENGINE_SANITIZE=address  AddressSanitizer and UndefinedBehaviorSanitizer, any report fatal
#   ENGINE_SANITIZE=thread   ThreadSanitizer
#   ENGINE_FUZZ              with the address checks (clang): the fuzz targets as well, and every
#                            module instrumented for libFuzzer's coverage, so one build serves the
#                            checked test suite and the fuzzing
# Every engine source, test and benchmark is instrumented; LuaJIT is compiled plain (its own
# interpreter and allocator are not checked). ENGINE_SANITIZER_BUILD gives threads larger stacks;
# ENGINE_HEAP_EXACT_BLOCKS (address checks) makes the engine heap hand out exact-size blocks from
# the C library, so an overread of any engine block is seen.
option(ENGINE_FUZZ "Build the fuzz targets with libFuzzer (clang) over the address and undefined checks" OFF)
set(ENGINE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property(CACHE ENGINE_SANITIZE PROPERTY STRINGS "" address thread)

if(ENGINE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ENGINE_FUZZ needs clang (the asan preset sets it)")
  endif()
  if(NOT ENGINE_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "ENGINE_FUZZ builds on the address checks: set ENGINE_SANITIZE=address")
  endif()
endif()

if(ENGINE_SANITIZE STREQUAL "address")
  set(engine_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                            -fno-omit-frame-pointer)
  if(ENGINE_FUZZ)
    list(PREPEND engine_sanitize_flags -fsanitize=fuzzer-no-link)
  endif()
  add_compile_definitions(ENGINE_HEAP_EXACT_BLOCKS=1)
elseif(ENGINE_SANITIZE STREQUAL "thread")
  set(engine_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
  # g++ notes each standalone fence, which the thread checker does not model: the job system's
  # one fence orders a submitter's push against a sleeping worker's mark, both atomics it does see.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
elseif(NOT ENGINE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ENGINE_SANITIZE must be empty, address or thread, not '${ENGINE_SANITIZE}'")
endif()

# clang 14 lacks the builtin behind the standard library's std::source_location.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/clang_source_location.h>")
endif()

if(engine_sanitize_flags)
  add_compile_options(${engine_sanitize_flags})
  add_link_options(${engine_sanitize_flags})
  add_compile_definitions(ENGINE_SANITIZER_BUILD=1)
endif()
