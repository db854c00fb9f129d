# The fuzz targets of fuzz/, when clang++ is there: built in build/fuzz with
# libFuzzer, each run for a few seconds as a test, seeded with the reader's
# fixture files. New inputs go to build/fuzz/corpus, never to the sources.
find_program(ZEL_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(ZEL_CLANGXX)
  include(ExternalProject)
  set(ZEL_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(zel_fuzz_targets
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${ZEL_FUZZ_DIR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${ZEL_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DZEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

  file(GLOB fuzz_seeds ${CMAKE_SOURCE_DIR}/tests/analysis/fixtures/*.ZEL)
  list(JOIN fuzz_seeds "," fuzz_seed_list)
  file(MAKE_DIRECTORY ${ZEL_FUZZ_DIR}/corpus/results_reader)
  add_test(NAME results_reader_fuzz
    COMMAND ${ZEL_FUZZ_DIR}/results_reader_fuzz -max_total_time=5 -timeout=10 -rss_limit_mb=2048
            -max_len=65536 -seed_inputs=${fuzz_seed_list} -artifact_prefix=${ZEL_FUZZ_DIR}/
            ${ZEL_FUZZ_DIR}/corpus/results_reader)
  set_tests_properties(results_reader_fuzz PROPERTIES TIMEOUT 120)
endif()
