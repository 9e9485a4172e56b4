# Shared build settings for every module.

set(PSX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(PSX_WERROR)
  list(APPEND PSX_WARNINGS -Werror)
endif()

if(PSX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PSX_TSAN)
  if(PSX_SANITIZE)
    message(FATAL_ERROR "PSX_TSAN and PSX_SANITIZE cannot be combined: ThreadSanitizer runs alone")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# psx_check_names(list_var known): a configure error for any name in ${list_var} not in `known`.
function(psx_check_names list_var known)
  set(unknown "")
  foreach(name IN LISTS ${list_var})
    if(NOT name IN_LIST known)
      list(APPEND unknown ${name})
    endif()
  endforeach()
  if(unknown)
    list(JOIN known ", " known_text)
    message(FATAL_ERROR "${list_var}: unknown name(s) ${unknown}; known: ${known_text}")
  endif()
endfunction()

if(PSX_FUZZ)
  # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# psx_module_settings(target): warnings and include root for a project target.
function(psx_module_settings target)
  target_compile_options(${target} PRIVATE ${PSX_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# psx_add_library(name SOURCES ... [LIBS ...]) : a static library of the project.
function(psx_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  psx_module_settings(${name})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# psx_avx2_sources(FILE ...): sources of AVX2 kernels, compiled for AVX2 on x86 and left
# plain elsewhere (their code is then guarded out and the level reports none).
function(psx_avx2_sources)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES COMPILE_OPTIONS -mavx2)
  endif()
endfunction()

# psx_avx512_sources(FILE ...): the same for AVX-512 kernels (F, BW and VL; AVX2 beside them).
function(psx_avx512_sources)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES
      COMPILE_OPTIONS "-mavx512f;-mavx512bw;-mavx512vl;-mavx2")
  endif()
endfunction()

# psx_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [ENV ...]) : a GoogleTest program
# registered with CTest under the label of its module.
function(psx_add_test name)
  if(NOT PSX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Beside its module, not among the programs in bin/.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  psx_module_settings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# psx_add_program_parts(PARTS...): a program folder's headless core and its window (app);
# the window needs the Qt layer, so builds without it (the sanitizer jobs) take the core only.
function(psx_add_program_parts)
  foreach(part IN LISTS ARGN)
    if(part STREQUAL "app" AND NOT TARGET psx_platform_ui)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${part}/CMakeLists.txt)
      add_subdirectory(${part})
    endif()
  endforeach()
endfunction()
