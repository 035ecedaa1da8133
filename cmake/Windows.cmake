# The Windows build: the same library core and logic as on Linux, with the Windows realisations
# of the platform pieces (library/win, publisher/win, observer/win) instead of Qt. Everything is
# linked statically, so the programs' folder runs on a plain Windows without further DLLs.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                        WINVER=0x0601)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                    -Woverloaded-virtual)
if(ZK_WERROR)
  add_compile_options(-Werror)
endif()
add_link_options(-static -static-libgcc -static-libstdc++)
# The optimised build at -O2: at -O3 GCC 12 warns falsely (-Wrestrict) inside std::string.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
find_package(Threads REQUIRED)

# Tests: GoogleTest from Debian's source package, built with the cross compiler. Each test
# program is one ctest test that runs under Wine (one process per program: starting a Windows
# program under Wine takes far longer than a test case).
if(ZK_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  function(gtest_discover_tests target)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS windows)
  endfunction()
endif()

# Each program lands with its help page and pictures in build-windows/dist/.
set(ZK_PROGRAM_DIR ${CMAKE_BINARY_DIR}/dist)

add_subdirectory(library)
add_subdirectory(publisher)
add_subdirectory(observer)
if(ZK_BUILD_TESTS)
  add_subdirectory(tests)
endif()
