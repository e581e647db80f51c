# quillo_library(<target> [DEPS <targets or imported libs>...])
# Builds every .cpp/.c under the calling folder into one static library whose include root is src/.
function(quillo_library name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    message(FATAL_ERROR "quillo_library(${name}): no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${Q_DEPS})
endfunction()

# quillo_test(<name> [DEPS <targets>...])
# One GoogleTest executable from the .cpp files of the calling tests/ folder; every test case
# becomes a CTest test. Tests find their fixtures through QUILLO_TEST_DATA and write their files
# in a folder of their own process (tests/support/ScratchFolder.h says when QUILLO_TEST_TMP instead);
# GUI tests run on Qt's offscreen platform. Each test process has its own TMPDIR
# (tests/support/PerProcessTempDir.cpp).
function(quillo_test name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "quillo_test(${name}): no tests in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/PerProcessTempDir.cpp)
  target_link_libraries(${name} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUILLO_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QUILLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLO_TEST_TMP="${PROJECT_BINARY_DIR}/test-tmp")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()
