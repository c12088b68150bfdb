# Helpers for the CMakeLists.txt of tests/ and bench/. A module's tests live
# in tests/<module>/name_test.cpp, its fuzz targets in name_fuzz.cpp, its
# benchmarks in bench/<module>/name_bench.cpp; what several programs share
# is a library of tests/support, listed in LIBS.
#
#   drel_add_test(NAME SOURCES a.cpp ... LIBS lib ...)
#       a GoogleTest program, with the sanitizer and scratch libraries; each
#       test case becomes a ctest test.
#   drel_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ... [CORPUS dir ...] [ARGS -flag=value ...])
#       a libFuzzer program, built only with DREL_FUZZ, run by ctest as
#       fuzz.NAME for DREL_FUZZ_SECONDS with the label "fuzz"; ARGS go to libFuzzer.
#   drel_add_bench(NAME SOURCES a.cpp ... LIBS lib ...)
#       a Google Benchmark program, run by "make bench".
#   drel_layers(RANK lib ... RANK lib ...)
#       the layer table: each library's rank, kept as its DREL_LAYER_RANK
#       property; the global property DREL_LAYERS lists them in order.

if(NOT DREL_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Message boxes never block a test; each test process runs in a scratch
# directory of its own (the scratch library, tests/support/scratch.cpp).
# (One variable only: gtest_discover_tests cannot pass a list; sanitizer
# settings live in the sanitizer library, tests/support/sanitizer.cpp.)
set(DREL_TEST_ENV "DREL_HEADLESS=1")

# Test code builds lighter than the code it tests: line tables only for its
# debug information (enough for the sanitizers' and gdb's backtraces), and
# in the ThreadSanitizer build less optimisation. Every test source starts
# from one precompiled GoogleTest header, drel_testpch (tests/CMakeLists.txt).
if(DREL_TSAN)
  set(DREL_TEST_OPTIONS -O1 -g1)
else()
  set(DREL_TEST_OPTIONS -g1)
endif()
# GCC 12 reports -Warray-bounds and -Wstringop-overflow inside its own
# <string> (char_traits.h's memcpy of an inlined concatenation) for code
# that is in bounds: known false positives of that release, silenced for
# the tests, whose string building sets them off.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND DREL_TEST_OPTIONS -Wno-array-bounds -Wno-stringop-overflow)
endif()

function(drel_add_test name)
  if(DREL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sanitizer scratch GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE DREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${DREL_TEST_OPTIONS})
  # Qt compiles its users position-independent, which the shared header
  # was not built for: those tests include GoogleTest themselves.
  if(NOT T_LIBS MATCHES "Qt6::")
    target_precompile_headers(${name} REUSE_FROM drel_testpch)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${DREL_TEST_ENV}")
endfunction()

function(drel_add_fuzzer name)
  if(NOT DREL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CORPUS;ARGS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} sanitizer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE DREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${DREL_FUZZ_SECONDS} -seed=1 -timeout=10 -rss_limit_mb=2048 ${F_ARGS}
      ${corpus} ${F_CORPUS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz ENVIRONMENT "${DREL_TEST_ENV}")
  set_property(GLOBAL APPEND PROPERTY DREL_FUZZERS ${name})
endfunction()

function(drel_add_bench name)
  if(DREL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE DREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY DREL_BENCHES ${name})
endfunction()

# Every folder below the current one that has a CMakeLists.txt of its own.
function(drel_add_module_dirs)
  file(GLOB dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

function(drel_layers)
  set(rank)
  foreach(item ${ARGN})
    if(item MATCHES "^[0-9.]+$")
      set(rank ${item})
    elseif(TARGET ${item})
      set_property(TARGET ${item} PROPERTY DREL_LAYER_RANK ${rank})
      set_property(GLOBAL APPEND PROPERTY DREL_LAYERS ${item})
    endif()
  endforeach()
endfunction()
