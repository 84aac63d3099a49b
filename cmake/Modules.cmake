# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order,
# so a new module needs no edit of its parent.
function(crumb_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The shared fixtures folder; a checkout kept somewhere else names it with -DCRUMB_SHARED_DIR=PATH.
set(CRUMB_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "Folder of the shared test fixtures")

# crumb_test(NAME SOURCES... LIBS ...): one GoogleTest executable, registered with CTest, with
# the shared test helpers of tests/support.
function(crumb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} crumb_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    CRUMB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CRUMB_SHARED_DIR="${CRUMB_SHARED_DIR}"
    CRUMB_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
