# The render farm test: a Slurm cluster started on this machine renders the demo clip through
# scripts/slurm/. `make test` runs it with the release tree (label "farm"), not under the sanitizers.
add_test(NAME farm_slurm
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/farm/farm_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(farm_slurm PROPERTIES LABELS farm TIMEOUT 900 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)

# What submit.sh submits and refuses, through an sbatch that records its arguments; no cluster.
add_test(NAME farm_submit
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/farm/submit_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(farm_submit PROPERTIES LABELS farm TIMEOUT 120)
