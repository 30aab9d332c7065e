# Compiled-model folders made by scripts/models.sh in the model cache, copied to where the
# product finds them.
set(QUILLMATTE_NETWORKS_DIR "${QUILLMATTE_MODEL_CACHE}/networks")
set(QUILLMATTE_COPY_COMPILED_MODEL "${CMAKE_CURRENT_LIST_DIR}/CopyCompiledModel.cmake")

# Target that copies NAME.mlmodelc from the cache to DEST (checked on every build).
function(quillmatte_compiled_model target name dest)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${QUILLMATTE_NETWORKS_DIR}/${name}.mlmodelc -DDEST=${dest}
            -P ${QUILLMATTE_COPY_COMPILED_MODEL}
    COMMENT "Compiled model ${name}.mlmodelc" VERBATIM)
endfunction()
