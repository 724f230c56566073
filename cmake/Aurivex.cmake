# Build helpers shared by every folder.
#
#   aurx_library(NAME SOURCES ... DEF file [X64_ONLY] [TEST_ONLY] [OUTSIDE_CONTRACT]
#                [DRIVER] [OUTPUT_NAME file] [LIBS ...])
#       A Windows DLL named NAME.dll (or OUTPUT_NAME.dll) with exports from a
#       .def file. Installed into dist/<arch>/ unless TEST_ONLY; X64_ONLY
#       skips it in x86 builds. Every library is checked against the driver
#       contract's exports (tests/exports_test.cpp) unless OUTSIDE_CONTRACT:
#       stand-ins of outside libraries and deliberately broken drivers.
#       DRIVER: a driver of the one Drivers folder that both builds read: its
#       x86 file carries the suffix 32 (Sample32.dll beside Sample.dll), and
#       both builds install it into dist/x64/, the folder Drivers names.
#       Without SOURCES the DLL is its LIBS' code, exported as the .def says.
#   aurx_program(NAME SOURCES ... [X64_ONLY] [TEST_ONLY] [LIBS ...])
#       The same for a Windows executable.
#   aurx_wine_test(NAME SOURCES ... [LOCKS lock...] [LIBS ...] [DEPENDS target...]
#                  [ENVIRONMENT "NAME=value"...] [X64_ONLY])
#       A GoogleTest program run under Wine, one ctest per test case. LOCKS
#       says which shared state of the prefix a test uses: "hkcu" for the
#       prefix's real HKCU (or other processes that read it), "input" for
#       global key and pointer state. Tests with any LOCKS run one at a time. ENVIRONMENT reaches Wine too (WINEDLLOVERRIDES=...).
#   aurx_native_test(NAME SOURCES ... [TSAN] [LIBS ...])
#       A GoogleTest program for the portable cores, with ASan and UBSan
#       (TSAN: ThreadSanitizer instead).
#   aurx_fuzz_target(NAME SOURCES ... [RUNS n] [DICT file] [LIBS ...])
#       A libFuzzer target (clang only) and a ctest that runs it briefly;
#       DICT: a libFuzzer dictionary of the words the input's format uses.
#   aurx_static_library(NAME SOURCES ... [WINDOWS_SOURCES ...] [LIBS ...]
#                       [INCLUDES dir...] [TSAN])
#       Shared code as a static library that owns its sources and offers its
#       folder's headers, and INCLUDES (PUBLIC LIBS are passed on).
#       WINDOWS_SOURCES only in the Windows trees; where no source is left
#       (a portable header over a Windows binding, in the native tree) it
#       is an interface library of the headers. In the native tree it is
#       built with the sanitizers (and, with clang, the fuzzer's coverage),
#       so tests and fuzz targets that link it check it as if they compiled
#       it themselves. TSAN: natively also NAME_tsan, built for
#       ThreadSanitizer, for the TSAN tests (it links LIBS' _tsan variants).
#
# Every DLL, program, test and fuzz target made here sees the shared header
# (the interface library aurx_header, api/); a static library that includes
# it links aurx_header. A driver's .def is the contract's, AURX_DRIVER_DEF.

include(CMakeParseArguments)

set(AURX_DRIVER_DEF ${PROJECT_SOURCE_DIR}/api/driver.def)

# The build trees of both bitnesses, for the tests that run the other's
# programs and for the installer, which ships both: the presets name them.
set(AURX_X64_BUILD_DIR "" CACHE PATH "The x64 build tree (set by the presets)")
set(AURX_X86_BUILD_DIR "" CACHE PATH "The x86 build tree (set by the presets)")
# The native tree, for the Linux programs that Wine tests start (the Udp
# sender); scripts/build.sh builds it first. Beside this tree by default.
get_filename_component(aurx_native_default ${CMAKE_BINARY_DIR}/../native ABSOLUTE)
set(AURX_NATIVE_BUILD_DIR ${aurx_native_default} CACHE PATH "The native build tree (set by the presets)")
# The native tree's webcam-tracker sender with backslashes, as the tests
# that start it under Wine define AURX_NATIVE_SENDER (after "Z:", the host's
# root).
string(REPLACE "/" "\\\\" AURX_NATIVE_SENDER_PATH "${AURX_NATIVE_BUILD_DIR}/drivers/udp/tests/udp_native_sender")

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(AURX_ARCH x64)
  else()
    set(AURX_ARCH x86)
  endif()
endif()

function(_aurx_windows_target kind name)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(A "X64_ONLY;TEST_ONLY;OUTSIDE_CONTRACT;DRIVER" "DEF;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(A_X64_ONLY AND NOT AURX_ARCH STREQUAL "x64")
    return()
  endif()
  set(destination ${AURX_ARCH})
  if(A_DRIVER)
    set(destination x64)
  endif()
  if(kind STREQUAL "library")
    add_library(${name} SHARED ${A_SOURCES} ${A_DEF})
    if(NOT A_SOURCES)
      set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    endif()
    if(NOT A_OUTPUT_NAME)
      set(A_OUTPUT_NAME ${name})
    endif()
    if(A_DRIVER AND AURX_ARCH STREQUAL "x86")
      set(A_OUTPUT_NAME ${A_OUTPUT_NAME}32)
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${A_OUTPUT_NAME})
    if(MINGW)
      # Undecorated names for the x86 stdcall exports listed in the .def file.
      target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
    endif()
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE aurx_header ${A_LIBS})
  if(kind STREQUAL "library" AND NOT A_OUTSIDE_CONTRACT)
    set_property(GLOBAL APPEND PROPERTY AURX_LIBRARIES ${name})
    set_property(GLOBAL APPEND PROPERTY AURX_LIBRARY_FILES ${A_OUTPUT_NAME}.dll)
  endif()
  if(NOT A_TEST_ONLY)
    install(TARGETS ${name} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
  endif()
endfunction()

function(aurx_library name)
  _aurx_windows_target(library ${name} ${ARGN})
endfunction()

function(aurx_program name)
  _aurx_windows_target(program ${name} ${ARGN})
endfunction()

function(aurx_wine_test name)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(A "X64_ONLY" "" "SOURCES;LIBS;LOCKS;DEPENDS;ENVIRONMENT" ${ARGN})
  if(A_X64_ONLY AND NOT AURX_ARCH STREQUAL "x64")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE aurx_test_support GTest::gtest_main ${A_LIBS})
  foreach(dep IN LISTS A_DEPENDS)
    if(TARGET ${dep})
      add_dependencies(${name} ${dep})
    endif()
  endforeach()
  set(props FIXTURES_REQUIRED wine_prefix TIMEOUT 120)
  if(A_LOCKS)
    # One lock for all shared state of the prefix: a list value does not
    # survive test discovery's property passing, and a lock named "a,b"
    # would exclude nothing.
    list(APPEND props RESOURCE_LOCK wine_session)
  endif()
  if(A_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       TEST_PREFIX "${AURX_ARCH}." PROPERTIES ${props})
endfunction()

set(AURX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(aurx_native_test name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(A "TSAN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_TSAN)
    set(flags -fsanitize=thread -fno-omit-frame-pointer)
  else()
    set(flags ${AURX_SANITIZE_FLAGS})
  endif()
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})
  target_link_libraries(${name} PRIVATE aurx_header GTest::gtest_main ${A_LIBS})
  gtest_discover_tests(${name} TEST_PREFIX "native.")
endfunction()

function(aurx_fuzz_target name)
  cmake_parse_arguments(A "" "RUNS;DICT" "SOURCES;LIBS" ${ARGN})
  if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT A_RUNS)
    set(A_RUNS 200000)
  endif()
  add_executable(${name} ${A_SOURCES})
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})
  target_link_libraries(${name} PRIVATE aurx_header ${A_LIBS})
  set(dict)
  if(A_DICT)
    set(dict -dict=${A_DICT})
  endif()
  add_test(NAME native.fuzz.${name} COMMAND ${name} -runs=${A_RUNS} -seed=1 ${dict})
endfunction()

function(aurx_static_library name)
  cmake_parse_arguments(A "TSAN" "" "SOURCES;WINDOWS_SOURCES;LIBS;INCLUDES" ${ARGN})
  set(sources ${A_SOURCES})
  if(WIN32)
    list(APPEND sources ${A_WINDOWS_SOURCES})
  endif()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(WIN32)
    return()
  endif()
  set(flags ${AURX_SANITIZE_FLAGS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND flags -fsanitize=fuzzer-no-link)
  endif()
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} INTERFACE ${AURX_SANITIZE_FLAGS})
  if(A_TSAN)
    # ThreadSanitizer cannot share a program with AddressSanitizer: the
    # same library built for it, linking the same variant of its libraries.
    set(libs)
    foreach(lib IN LISTS A_LIBS)
      if(TARGET ${lib}_tsan)
        list(APPEND libs ${lib}_tsan)
      else()
        list(APPEND libs ${lib})
      endif()
    endforeach()
    add_library(${name}_tsan STATIC ${A_SOURCES})
    target_include_directories(${name}_tsan PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
    target_link_libraries(${name}_tsan PUBLIC ${libs})
    target_compile_options(${name}_tsan PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${name}_tsan INTERFACE -fsanitize=thread)
  endif()
endfunction()
