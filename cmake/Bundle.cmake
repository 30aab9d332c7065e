# Layout of the plug-in bundle in the build tree:
#   Quillmatte.plugin/Contents/{Info.plist, MacOS/Quillmatte, Resources/...}
set(QUILLMATTE_BUNDLE_DIR "${CMAKE_BINARY_DIR}/Quillmatte.plugin")
set(QUILLMATTE_BUNDLE_CONTENTS "${QUILLMATTE_BUNDLE_DIR}/Contents")
set(QUILLMATTE_BUNDLE_RESOURCES "${QUILLMATTE_BUNDLE_CONTENTS}/Resources")
set(QUILLMATTE_BUNDLE_MACOS "${QUILLMATTE_BUNDLE_CONTENTS}/MacOS")
file(MAKE_DIRECTORY "${QUILLMATTE_BUNDLE_RESOURCES}" "${QUILLMATTE_BUNDLE_MACOS}")

# Targets that put files into the bundle's resources attach themselves to this one,
# so building the plug-in always yields a complete bundle.
add_custom_target(qm_bundle_resources ALL)

# Copies FILE into Contents/Resources/ whenever it changes.
function(quillmatte_bundle_resource target file)
  get_filename_component(name "${file}" NAME)
  set(dest "${QUILLMATTE_BUNDLE_RESOURCES}/${name}")
  add_custom_command(OUTPUT "${dest}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}" "${dest}"
    DEPENDS "${file}" VERBATIM)
  add_custom_target(${target} DEPENDS "${dest}")
  add_dependencies(qm_bundle_resources ${target})
endfunction()
