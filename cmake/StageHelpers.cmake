# Adds each listed folder that holds a CMakeLists.txt, so subsystems join the
# build as they are written.
function(stage_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# What every test process gets from the environment under the sanitizers:
# the leak checker's suppressions (tests/lsan.supp says what and why).
set(STAGE_TEST_SANITIZER_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")

# stage_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest program; its cases are listed to CTest when the tests run, not
# at build time, so sanitizer builds stay quick to link.
function(stage_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # test_environment.cpp sets the folders and the leak suppressions inside the
  # program: a list-valued ENVIRONMENT property is split by the discovery step.
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_compile_definitions(${name} PRIVATE
    STAGE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" STAGE_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "STAGE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# stage_add_bench(NAME SOURCES a.cpp LIBS lib1)
function(stage_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
