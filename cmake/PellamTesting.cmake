# Test helpers shared by every folder.
if(PELLAM_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# pellam_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SWEEP <filter>]
#                 [PROCESS_PER_CASE])
# One GoogleTest executable; each TEST becomes its own CTest case. The cases
# matching the GoogleTest filter SWEEP take the label "sweep" (minutes of work).
# Under the sanitizers, where a process costs 0.1-0.3 s to start and end, the
# program runs whole as one CTest case (its sweep as a second one), unless its
# cases need a process each (PROCESS_PER_CASE).
function(pellam_add_test name)
  if(NOT PELLAM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "PROCESS_PER_CASE" "SWEEP" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A program that reads the shared folder is also run without it (see the end of this file).
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    file(STRINGS ${source} _uses_shared REGEX "SharedDir|sharedDir|SHARED_DATA_ABSENT|ExpectCases" LIMIT_COUNT 1)
    if(_uses_shared)
      set_property(GLOBAL APPEND PROPERTY PELLAM_SHARED_DATA_PROGRAMS ${name})
      break()
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pellam_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PELLAM_SHARED_DIR_DEFAULT="${PELLAM_SHARED_DIR}")
  # Test code is compiled at -O1 whatever the build type's level: -O3 doubles
  # its compile time and gains the tests nothing (the code under test keeps
  # the build type's flags). Under the sanitizers at -O0: clang then compiles
  # a test file in a third of the time, the checks being the same.
  if(PELLAM_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  endif()
  if(TARGET pellam_test_pch)
    target_precompile_headers(${name} REUSE_FROM pellam_test_pch)
    # gcc 12 at -O1 then reports inlined std::string copies as writes out of bounds: the false
    # positive of that release the top-level CMakeLists.txt describes, switched off for tests only.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${name} PRIVATE -Wno-array-bounds)
    endif()
  endif()
  if(PELLAM_SANITIZE AND NOT ARG_PROCESS_PER_CASE)
    if(ARG_SWEEP)
      add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 "--gtest_filter=-${ARG_SWEEP}")
      add_test(NAME ${name}.sweep COMMAND ${name} --gtest_brief=1 "--gtest_filter=${ARG_SWEEP}")
      set_tests_properties(${name}.sweep PROPERTIES LABELS "sweep;${ARG_LABELS}" TIMEOUT 3600)
    else()
      add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 1800)
  elseif(ARG_SWEEP)
    # Listed when ctest starts, not at build time: data-driven suites then list
    # the files under the PELLAM_SHARED_DIR of the run (the configured folder
    # when it is not set).
    gtest_discover_tests(${name} TEST_FILTER "-${ARG_SWEEP}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}")
    # A sweep's cases are the longest: ctest starts them first (without cost
    # data from an earlier run, as in a fresh clone), so that no long case
    # runs alone at the end while the other cores have nothing left to do.
    gtest_discover_tests(${name} TEST_FILTER "${ARG_SWEEP}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "sweep;${ARG_LABELS}" COST 100)
  else()
    # Only a sweep's cases get a cost (an empty LABELS would take the next word for a label).
    set(cost)
    if("sweep" IN_LIST ARG_LABELS)
      set(cost COST 100)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}" ${cost})
  endif()
endfunction()

# Real files from other systems live beside the project, never inside it.
if(DEFINED ENV{PELLAM_SHARED_DIR})
  set(_shared_default "$ENV{PELLAM_SHARED_DIR}")
else()
  get_filename_component(_shared_default "${CMAKE_SOURCE_DIR}/../shared" ABSOLUTE)
endif()
set(PELLAM_SHARED_DIR "${_shared_default}" CACHE PATH "Folder with corpus/ and fixtures-occt/")

# CI (CI=true, or PELLAM_REQUIRE_SHARED set as .ci/run sets it) runs every
# test: those that read our output back with Open CASCADE may not leave the
# build quietly for want of the library, so its absence stops the build.
if(PELLAM_BUILD_TESTS AND NOT PELLAM_SANITIZE
   AND ("$ENV{CI}" MATCHES "^([Tt][Rr][Uu][Ee]|1|[Yy][Ee][Ss])$"
        OR (DEFINED ENV{PELLAM_REQUIRE_SHARED} AND NOT "$ENV{PELLAM_REQUIRE_SHARED}" MATCHES "^0?$")))
  find_path(OCCT_INCLUDE_DIR STEPCAFControl_Reader.hxx PATH_SUFFIXES opencascade)
  set(_occt_missing)
  if(NOT OCCT_INCLUDE_DIR)
    list(APPEND _occt_missing "headers (STEPCAFControl_Reader.hxx)")
  endif()
  foreach(lib TKXDESTEP TKXCAF TKLCAF TKCAF TKCDF TKVCAF TKSTEP TKSTEPBase TKXSBase TKMesh TKBO TKTopAlgo TKGeomAlgo
              TKBRep TKGeomBase TKG3d TKG2d TKMath TKernel)
    find_library(OCCT_${lib} ${lib})
    if(NOT OCCT_${lib})
      list(APPEND _occt_missing ${lib})
    endif()
  endforeach()
  if(_occt_missing)
    list(JOIN _occt_missing ", " _occt_missing)
    message(FATAL_ERROR "Open CASCADE is missing (${_occt_missing}): the tests that read our STEP files back with "
                        "it would not be built. scripts/install-deps installs it.")
  endif()
endif()

# Under gcc every test program reuses one precompiled header of GoogleTest and
# the standard library, parsed once instead of once a compiler run (seconds
# each). Its flags are those of pellam_add_test; gcc falls back to the headers
# themselves where they differ. The compiler cache accepts it with the
# sloppiness set in CMakeLists.txt.
if(PELLAM_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND PELLAM_PRECOMPILED_TEST_HEADERS)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pellam_test_pch.cpp CONTENT "// The precompiled header's own program.\n")
  add_executable(pellam_test_pch ${CMAKE_BINARY_DIR}/pellam_test_pch.cpp)
  target_link_libraries(pellam_test_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(pellam_test_pch PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  target_precompile_headers(pellam_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstdint>
    <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <set> <sstream> <string>
    <string_view> <vector>)
endif()

# What every test may use (tests/support/): one temporary folder per test, and
# the check of a written STEP file against its schema's EXPRESS long form.
if(PELLAM_BUILD_TESTS)
  set(_support ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
  add_library(pellam_test_support STATIC ${_support}/TestFolder.cpp ${_support}/ExpressSchema.cpp
    ${_support}/StepSchemaCheck.cpp)
  target_include_directories(pellam_test_support PUBLIC ${_support})
  target_link_libraries(pellam_test_support PUBLIC GTest::gtest)
  target_compile_definitions(pellam_test_support PRIVATE PELLAM_SHARED_DIR_DEFAULT="${PELLAM_SHARED_DIR}")
endif()

# pellam_add_caf_program_test(<name> SOURCES <files...>)
# A test that runs STEP2gav and gav2STEP and reads their output back with Open
# CASCADE's document reader. Left out when that library is missing and under
# the sanitizers (it is not instrumented).
function(pellam_add_caf_program_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(PELLAM_SANITIZE)
    return()
  endif()
  find_path(OCCT_INCLUDE_DIR STEPControl_Reader.hxx PATH_SUFFIXES opencascade)
  set(libs)
  foreach(lib TKXDESTEP TKXCAF TKLCAF TKCAF TKCDF TKVCAF TKSTEP TKXSBase TKBRep TKMath TKernel)
    find_library(OCCT_${lib} ${lib})
    if(NOT OCCT_${lib} OR NOT OCCT_INCLUDE_DIR)
      return()
    endif()
    list(APPEND libs ${OCCT_${lib}})
  endforeach()
  pellam_add_test(${name} SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/programs/ProgramRunner.cpp
    LIBS dravon ${libs})
  if(NOT TARGET ${name})
    return()
  endif()
  target_include_directories(${name} SYSTEM PRIVATE ${OCCT_INCLUDE_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/programs)
  target_compile_definitions(${name} PRIVATE STEP2GAV_PATH="$<TARGET_FILE:STEP2gav>"
    GAV2STEP_PATH="$<TARGET_FILE:gav2STEP>")
  add_dependencies(${name} STEP2gav gav2STEP)
endfunction()

# Every program that reads the shared folder, run against an empty one with
# PELLAM_REQUIRE_SHARED=1 (tests/support/check_without_shared_data.py): each
# test that needs the data fails, naming what is missing; none skips. Not under
# the sanitizers: the gcc suite covers it.
function(_pellam_check_without_shared_data)
  get_property(programs GLOBAL PROPERTY PELLAM_SHARED_DATA_PROGRAMS)
  list(REMOVE_DUPLICATES programs)
  foreach(program ${programs})
    add_test(NAME ${program}.without_shared_data
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/support/check_without_shared_data.py
        $<TARGET_FILE:${program}> 600)
    set_tests_properties(${program}.without_shared_data PROPERTIES LABELS without_shared_data TIMEOUT 900)
  endforeach()
endfunction()
if(PELLAM_BUILD_TESTS AND NOT PELLAM_SANITIZE)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _pellam_check_without_shared_data)
endif()
