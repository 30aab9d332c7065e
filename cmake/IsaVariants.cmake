# Sources built once per instruction set that the code dispatches between at run time
# (kernels/isa/cpu_isa.h): each variant is a generated file that names its set and includes
# the source, which starts with kernels/isa/isa_target.h.
function(qm_isa_variants out)
  set(variants)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(path ${source} ABSOLUTE)
    foreach(isa BASELINE AVX2 AVX512)
      string(TOLOWER ${isa} suffix)
      set(variant ${CMAKE_CURRENT_BINARY_DIR}/isa_variants/${name}_${suffix}.cpp)
      file(CONFIGURE OUTPUT ${variant} CONTENT "#define QMK_BUILD_${isa} 1\n#include \"${path}\"\n")
      list(APPEND variants ${variant})
    endforeach()
  endforeach()
  set(${out} ${variants} PARENT_SCOPE)
endfunction()
