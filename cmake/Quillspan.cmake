# Shared build rules: warnings, sanitizers and fuzzing, one library per src/ folder, one test program per test file.

function(quillspan_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUILLSPAN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(QUILLSPAN_SANITIZE OR QUILLSPAN_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# A fuzz build gives every file coverage instrumentation, so libFuzzer sees the branches of the readers in the
# libraries and not only those of the fuzz targets; the libFuzzer runtime is linked into the fuzz programs alone.
if(QUILLSPAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILLSPAN_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QUILLSPAN_THREAD_SANITIZE)
  if(QUILLSPAN_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# How many times slower than a plain build the tests run here: the sanitizers check every memory access (and
# ThreadSanitizer every one against the other threads'). The tests' time limits, CTest's and QtTest's for each test
# function, scale with it, and so do the waits inside tests that stand for real time (quill::test::slowdown).
if(QUILLSPAN_THREAD_SANITIZE)
  set(QUILLSPAN_TEST_SLOWDOWN 10)
elseif(QUILLSPAN_SANITIZE OR QUILLSPAN_FUZZ)
  set(QUILLSPAN_TEST_SLOWDOWN 2)
else()
  set(QUILLSPAN_TEST_SLOWDOWN 1)
endif()
math(EXPR QUILLSPAN_TEST_TIMEOUT "300 * ${QUILLSPAN_TEST_SLOWDOWN}")

# quillspan_library(NAME DEPS dep... [EXCLUDE file...]) builds every .cpp of the calling folder (but the excluded
# ones) into one static library.
function(quillspan_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  quillspan_compile_options(${name})
endfunction()

# quillspan_tests(LIBS lib... [LABELS label...] [ENV var=value...]) makes one test program per tst_*.cpp
# of the calling folder. Every test runs with its own HOME, XDG folders and system root (tests/support).
function(quillspan_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;ENV" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(file ${tests})
    get_filename_component(name ${file} NAME_WE)
    add_executable(${name} ${file})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quillspan_test_support Qt6::Test)
    quillspan_compile_options(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLSPAN_TEST=1;QTEST_FUNCTION_TIMEOUT=${QUILLSPAN_TEST_TIMEOUT}000;${ARG_ENV}"
      LABELS "${ARG_LABELS}" TIMEOUT ${QUILLSPAN_TEST_TIMEOUT})
  endforeach()
endfunction()
