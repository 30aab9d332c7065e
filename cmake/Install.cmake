# `cmake --install`: the program in bin/, what it loads under lib/quillmatte/ (where the program
# looks for it, relative to itself), the manual page, the bash completion and the documents
# where Debian keeps them.
include(GNUInstallDirs)
set(QUILLMATTE_INSTALL_LIBDIR "lib/quillmatte")

install(TARGETS quillmatte RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY "${QUILLMATTE_BUNDLE_DIR}" DESTINATION ${QUILLMATTE_INSTALL_LIBDIR} USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${QUILLMATTE_VISION_NETWORKS_DIR}" DESTINATION ${QUILLMATTE_INSTALL_LIBDIR})
# The frei0r module, once there is one, goes beside the bundle.
if(TARGET quillmatte_frei0r)
  install(TARGETS quillmatte_frei0r LIBRARY DESTINATION ${QUILLMATTE_INSTALL_LIBDIR})
endif()

install(FILES "${QUILLMATTE_MAN_PAGE}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${QUILLMATTE_BASH_COMPLETION}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
set(QUILLMATTE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmatte)
install(FILES README.md "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" DESTINATION ${QUILLMATTE_DOC_DIR})
