# The folder of a library's (or a test folder's) platform files: windows/ when building
# for Windows, posix/ otherwise. Nothing outside them knows which platform it runs on.
if(WIN32)
  set(PELVAR_PLATFORM windows)
else()
  set(PELVAR_PLATFORM posix)
endif()

# One library per subsystem folder: every .cpp in the folder belongs to it, and those
# in the folder of the platform built for.
function(pelvar_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${PELVAR_PLATFORM}/*.cpp)
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# One test program per folder of tests/: every *_test.cpp in it, and in its folder of
# the platform built for (tests of one platform's own calls).
function(pelvar_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${PELVAR_PLATFORM}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PELVAR_BIN_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# One of the two programs. Outside sanitizer and fuzz builds it is linked statically:
# it then maps no shared C++ runtime (most of its resident memory otherwise) and
# starts without the dynamic loader's symbol relocations.
function(pelvar_program name)
  if(NOT PELVAR_SANITIZE AND NOT PELVAR_BUILD_FUZZ)
    target_link_options(${name} PRIVATE -static -Wl,--gc-sections)
  endif()
endfunction()
