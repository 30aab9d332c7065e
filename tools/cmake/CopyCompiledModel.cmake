# cmake -DSOURCE=<folder> -DDEST=<folder> -P CopyCompiledModel.cmake
# Copies a compiled-model folder made by scripts/models.sh, leaving unchanged files alone.
foreach(file description.json model.onnx)
  if(NOT EXISTS "${SOURCE}/${file}")
    message(FATAL_ERROR "${SOURCE}/${file} is missing: run scripts/models.sh to fetch and convert the networks")
  endif()
endforeach()
file(MAKE_DIRECTORY "${DEST}")
foreach(file description.json model.onnx)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${SOURCE}/${file}" "${DEST}/${file}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot copy ${SOURCE}/${file} to ${DEST}")
  endif()
  file(CHMOD "${DEST}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
