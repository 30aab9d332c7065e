# Test helpers. Tests that exercise concurrency are also built and run under ThreadSanitizer
# (`make test` builds only the target qm_tsan_tests in that configuration).
add_custom_target(qm_tsan_tests)

# Registers a GoogleTest executable; LABELS adds CTest labels, TSAN marks it for the
# ThreadSanitizer run.
function(quillmatte_add_test target)
  cmake_parse_arguments(ARG "TSAN" "" "LABELS" ${ARGN})
  set(labels ${ARG_LABELS})
  if(ARG_TSAN)
    list(APPEND labels tsan)
    add_dependencies(qm_tsan_tests ${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()
