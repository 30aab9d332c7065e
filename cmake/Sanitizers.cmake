# Sanitizer reports need files and lines, not full debug information: line tables alone
# compile a quarter faster and link much smaller.
if(NOT QUILLMATTE_SANITIZE STREQUAL "")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
if(QUILLMATTE_SANITIZE STREQUAL "address-undefined")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUILLMATTE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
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
