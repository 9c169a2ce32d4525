# Unity (jumbo) builds: a target's sources are compiled a batch at a time, each batch one compiler run,
# so the headers every file of a folder includes (Qt, OpenCV, GoogleTest and our own) are parsed once
# per batch instead of once per file; most of a unit's time goes to those headers. A file that cannot
# share a batch (a name of its own file scope that another file of the folder uses too, a macro) sets
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt. -DLUMAXIS_UNITY_BUILD=OFF compiles file by
# file, which rebuilds less after an edit of one file and shows an include a file misses.
option(LUMAXIS_UNITY_BUILD "Compile each target's sources in batches" ON)
set(LUMAXIS_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

function(lumaxis_unity_build target)
  if(LUMAXIS_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMAXIS_UNITY_BATCH_SIZE})
    # GCC takes a type of an anonymous namespace in an included file for one in a header, and a test
    # fixture of a file's own namespace would warn in every test of a batch. (clang has no such
    # warning and warns of the unknown option instead.)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One static library per source folder: every .cpp of the folder (not its subfolders) belongs to it,
# so adding a file needs no CMake edit. SUBDIRS names subfolders whose files belong to it too, for a
# folder split by role whose parts need each other (src/app).
function(lumaxis_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  set(sources)
  set(headers)
  foreach(dir . ${ARG_SUBDIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB dir_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${dir_sources})
    list(APPEND headers ${dir_headers})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    lumaxis_unity_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# How long one test may run before CTest stops it; the sanitizer build, several times slower, gives more.
set(LUMAXIS_TEST_TIMEOUT 300 CACHE STRING "Seconds one test may run")

# One test executable per test folder, every .cpp in it; each GoogleTest case runs as its own CTest
# test in its own process, with its own temporary data and settings folders (see tests/support).
# Each test carries its executable's name as its label, so that one folder's tests run alone
# (`ctest -L '^test_platform$'`, `scripts/sanitize -L ...`).
function(lumaxis_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE lumaxis_testsupport ${ARG_DEPS})
  lumaxis_unity_build(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${LUMAXIS_TEST_TIMEOUT} LABELS ${name})
endfunction()

# Each test folder that holds tests becomes one executable, named after its path.
function(lumaxis_test_dirs)
  set(dirs platform libs/util libs/imaging libs/bitplanes libs/measures libs/annotations libs/casedb
           libs/devices libs/comparison settings services view measure routine/commands routine/editor
           routine/stepreader
           acquisition cases app)
  foreach(dir ${dirs})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
