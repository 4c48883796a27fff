# Helpers that keep each folder's CMakeLists short: a library is every .cpp in
# its folder, so adding a module needs no CMake change.

# dexaro_library(<target> DIR <dir> [LINK <targets...>])
function(dexaro_library target)
  cmake_parse_arguments(ARG "" "DIR" "LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(${target} STATIC ${srcs})
  # Includes may name their folder from the top of the tree ("client/UAppDM.h").
  target_include_directories(${target} PUBLIC ${ARG_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
  # A folder that holds no module yet still yields a library others can link.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_anchor.cpp "// keeps an empty library linkable\n")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_anchor.cpp)
endfunction()

# dexaro_tests(<area> [GUI] LINK <targets...>): one test program per kind of
# test in tests/<area>: it_*.cpp are integration tests, ui_*.cpp user-interface
# tests, every other .cpp a unit test. Every program links the shared test
# support. ui_ programs, and all programs of a GUI area, run under a
# QApplication; the others under a QCoreApplication.
function(dexaro_tests area)
  cmake_parse_arguments(ARG "GUI" "" "LINK" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(unit ${all})
  list(FILTER unit EXCLUDE REGEX ".*/(it|ui)_[^/]*$")
  set(it ${all})
  list(FILTER it INCLUDE REGEX ".*/(it_[^/]*|[^/]*\\.h)$")
  set(ui ${all})
  list(FILTER ui INCLUDE REGEX ".*/(ui_[^/]*|[^/]*\\.h)$")
  foreach(kind unit it ui)
    set(files ${${kind}})
    list(FILTER files INCLUDE REGEX ".*\\.cpp$")
    if(NOT files)
      continue()
    endif()
    if(kind STREQUAL "unit")
      set(label unit)
      set(exe test_${area})
    elseif(kind STREQUAL "it")
      set(label integration)
      set(exe test_${area}_it)
    else()
      set(label ui)
      set(exe test_${area}_ui)
    endif()
    add_executable(${exe} ${${kind}})
    if(ARG_GUI OR kind STREQUAL "ui")
      set(entry dexaro_testmain_gui)
    else()
      set(entry dexaro_testmain)
    endif()
    target_link_libraries(${exe} PRIVATE ${entry} dexaro_testsupport ${ARG_LINK} GTest::gtest GTest::gmock)
    target_compile_definitions(${exe} PRIVATE DEXARO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                              DEXARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${label} TIMEOUT 300)
  endforeach()
endfunction()
