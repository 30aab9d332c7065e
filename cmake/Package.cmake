# `cpack` (the target `package`): a Debian package of what `cmake --install` installs, its
# dependencies found by dpkg-shlibdeps from the libraries the program, the bundle and its
# kernel library link.
set(QUILLMATTE_PACKAGE_CONTACT "Quillmatte maintainers <maintainers@kestrelfx.invalid>" CACHE STRING
    "Maintainer of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmatte)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLMATTE_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keys the subject of a video from its background (Quillmatte effect and host)")
set(CPACK_PACKAGE_DESCRIPTION
    "quillmatte is a headless video editor that loads the Quillmatte effect plug-in and drives it as After "
    "Effects or Premiere Pro does, to key the subject of a clip from its background with a video-matting "
    "network, person segmentation or saliency, and write ProRes 4444 or FFV1 with alpha, or PNG sequences.\n"
    "The bundled matting network (Robust Video Matting) is licensed under GPL-3.0 and the person-segmentation "
    "network (MediaPipe Selfie Segmentation) under Apache-2.0; see /usr/share/doc/quillmatte/copyright.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLMATTE_PRODUCT_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where the package's own shared libraries are built, for dpkg-shlibdeps to recognise them.
get_target_property(QUILLMATTE_DISPATCH_DIR qm_dispatch BINARY_DIR)
get_target_property(QUILLMATTE_APPKIT_DIR qm_appkit BINARY_DIR)
get_target_property(QUILLMATTE_LOG_SINK_DIR qm_log_sink BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${QUILLMATTE_DISPATCH_DIR}" "${QUILLMATTE_APPKIT_DIR}"
    "${QUILLMATTE_LOG_SINK_DIR}")
# The update prompt opens pages with xdg-open; completion needs bash-completion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, bash-completion")
include(CPack)

# Builds the package, unpacks it into a temporary root and runs the installed program from
# elsewhere. Sanitizer builds are for the test suite, not for packaging.
if(QUILLMATTE_SANITIZE STREQUAL "")
  add_test(NAME package_install
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/install_test.sh ${CMAKE_BINARY_DIR}
            ${PROJECT_SOURCE_DIR}/tests/data/render/street.mp4)
  set_tests_properties(package_install PROPERTIES LABELS package TIMEOUT 600)
endif()
