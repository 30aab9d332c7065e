# `cmake --install`: the program in bin/, what it loads under lib/quillmatte/ (where the program
# looks for it, relative to itself), the manual page, the bash completion and the documents
# where Debian keeps them.
include(GNUInstallDirs)
set(QUILLMATTE_INSTALL_LIBDIR "lib/quillmatte")

# The platform's shared libraries (dispatch queues, alerts, the process's log), which the program,
# the frei0r module and the bundle share, go beside the bundle; all find them there relative to
# themselves.
install(TARGETS qm_dispatch qm_appkit qm_log_sink LIBRARY DESTINATION ${QUILLMATTE_INSTALL_LIBDIR})
set_target_properties(quillmatte PROPERTIES INSTALL_RPATH "$ORIGIN/../${QUILLMATTE_INSTALL_LIBDIR}")
install(TARGETS quillmatte RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bundle as built, its executable installed as a target so that its search path is set.
set_target_properties(Quillmatte PROPERTIES INSTALL_RPATH "$ORIGIN/../../..")
install(DIRECTORY "${QUILLMATTE_BUNDLE_DIR}" DESTINATION ${QUILLMATTE_INSTALL_LIBDIR} USE_SOURCE_PERMISSIONS
        PATTERN MacOS EXCLUDE)
install(TARGETS Quillmatte LIBRARY DESTINATION ${QUILLMATTE_INSTALL_LIBDIR}/Quillmatte.plugin/Contents/MacOS)
install(DIRECTORY "${QUILLMATTE_VISION_NETWORKS_DIR}" DESTINATION ${QUILLMATTE_INSTALL_LIBDIR})
# The frei0r module goes beside the bundle, which it loads from there; a link in lib/frei0r-1,
# where FFmpeg and MLT look, makes it one of the system's frei0r filters. Kdenlive and Shotcut
# list it with its parameters from their descriptions of it.
if(TARGET quillmatte_frei0r)
  # Loaded through the link as well, whose folder is then its origin.
  set_target_properties(quillmatte_frei0r PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/../quillmatte")
  install(TARGETS quillmatte_frei0r LIBRARY DESTINATION ${QUILLMATTE_INSTALL_LIBDIR})
  set(QUILLMATTE_FREI0R_LINK "${CMAKE_BINARY_DIR}/frei0r-link/quillmatte.so")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/frei0r-link")
  file(CREATE_LINK "../quillmatte/quillmatte.so" "${QUILLMATTE_FREI0R_LINK}" SYMBOLIC)
  install(FILES "${QUILLMATTE_FREI0R_LINK}" DESTINATION lib/frei0r-1)
  install(FILES "${QUILLMATTE_KDENLIVE_DESCRIPTION}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/kdenlive/effects)
  # Shotcut lists the filters whose description lies among its own.
  install(FILES "${QUILLMATTE_SHOTCUT_DESCRIPTION}/meta.qml" "${QUILLMATTE_SHOTCUT_DESCRIPTION}/ui.qml"
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/shotcut/qml/filters/quillmatte)
endif()

install(FILES "${QUILLMATTE_MAN_PAGE}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${QUILLMATTE_BASH_COMPLETION}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
set(QUILLMATTE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmatte)
install(FILES README.md "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" DESTINATION ${QUILLMATTE_DOC_DIR})
