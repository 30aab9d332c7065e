# Sanitizer reports need files and lines, not full debug information: line tables alone
# compile a quarter faster and link much smaller.
if(NOT QUILLMATTE_SANITIZE STREQUAL "")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
if(QUILLMATTE_SANITIZE STREQUAL "address-undefined")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_library(qm_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer/asan_default_options.cpp)
elseif(QUILLMATTE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_library(qm_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer/tsan_default_suppressions.cpp)
elseif(NOT QUILLMATTE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLMATTE_SANITIZE must be empty, address-undefined or thread")
endif()

# Fuzzing: every library gets libFuzzer's coverage instrumentation; only the fuzz targets link
# its driver (fuzz/CMakeLists.txt).
if(QUILLMATTE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLMATTE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Links the sanitizer's defaults (options, suppressions) into every program under `directory`;
# called once the whole tree is defined. The runtime reads them from the program itself, not
# from a library.
function(quillmatte_link_sanitizer_defaults directory)
  if(NOT TARGET qm_sanitizer_defaults)
    return()
  endif()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE qm_sanitizer_defaults)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quillmatte_link_sanitizer_defaults(${subdirectory})
  endforeach()
endfunction()
