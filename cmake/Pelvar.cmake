# Build helpers: one library per folder, one test program per test folder, and the
# two programs each made of a library and its main.cpp.

# The folder of a library's (or a test folder's) platform files: windows/ when building
# for Windows, posix/ otherwise. Nothing outside them knows which platform it runs on.
if(WIN32)
  set(PELVAR_PLATFORM windows)
else()
  set(PELVAR_PLATFORM posix)
endif()

# One library per subsystem folder: every .cpp in the folder, and in its folder of the
# platform built for, belongs to it. A folder with headers alone is an interface
# library, so that others can already depend on it.
function(pelvar_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${PELVAR_PLATFORM}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  list(APPEND sources ${ARG_EXTRA_SOURCES})
  if(sources)
    add_library(${name} STATIC ${sources})
    # Each function its own section, for the linker's ordering (pelvar_program).
    target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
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

# One of the two programs: pelvar_program(name LIBRARY lib DEPENDS ...) makes the
# folder's sources but main.cpp into the library lib (so that tests run the real
# thing), the program from main.cpp, and its install rule; both know the version.
# Outside sanitizer and fuzz builds the program is linked statically: it then maps no
# shared C++ runtime (most of its resident memory otherwise) and starts without the
# dynamic loader's symbol relocations.
function(pelvar_program name)
  cmake_parse_arguments(ARG "" "LIBRARY" "DEPENDS" ${ARGN})
  if(ARG_LIBRARY)
    pelvar_library(${ARG_LIBRARY} DEPENDS ${ARG_DEPENDS} EXCLUDE main.cpp)
    target_compile_definitions(${ARG_LIBRARY} PUBLIC PELVAR_VERSION="${PROJECT_VERSION}")
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARY})
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(NOT PELVAR_SANITIZE AND NOT PELVAR_BUILD_FUZZ)
    target_link_options(${name} PRIVATE -static -Wl,--gc-sections)
    # The kernel maps a program's code some 64 KiB around each first touch, so code
    # spread over the whole program costs the whole program. Where lld is at hand, the
    # functions pelvar runs (bench/hot_functions.sh lists them, start-up and the main
    # menu first) are laid out together in the order they first run, and the C
    # library's start-up sections beside them (pelvar-sections.ld).
    find_program(PELVAR_LLD ld.lld)
    # (ELF only: the mingw linker takes no ordering file.)
    if(name STREQUAL "pelvar" AND PELVAR_LLD AND NOT WIN32)
      set(order ${PROJECT_SOURCE_DIR}/cmake/pelvar-hot-functions.txt)
      set(sections ${PROJECT_SOURCE_DIR}/cmake/pelvar-sections.ld)
      target_link_options(${name} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order} -Wl,--no-warn-symbol-ordering
                          -Wl,-T,${sections})
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${order} ${sections})
    endif()
  endif()
endfunction()
