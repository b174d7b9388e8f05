# The desktop entry, its icons, manual pages and the Debian package.
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/lumaret.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/icons/${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME lumaret.png)
endforeach()

# Manual pages from the installed programs' own --help (which names the installed
# data directory), made by help2man at build time and compressed as Debian wants them.
find_program(HELP2MAN help2man REQUIRED)
set(LUMARET_MAN_DIR "${CMAKE_BINARY_DIR}/man")
add_custom_command(
  OUTPUT "${LUMARET_MAN_DIR}/lumaret.1.gz" "${LUMARET_MAN_DIR}/lumaret-cli.1.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${LUMARET_MAN_DIR}"
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:lumaret-cli-installed> -DOUTPUT=${LUMARET_MAN_DIR}/lumaret-cli.h2m
          -P "${PROJECT_SOURCE_DIR}/cmake/cli_manual_sections.cmake"
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name "convert camera scans of colour negatives"
          --output "${LUMARET_MAN_DIR}/lumaret.1" $<TARGET_FILE:lumaret-installed>
  COMMAND ${HELP2MAN} --no-info --name "convert camera scans of colour negatives without a window"
          --include "${LUMARET_MAN_DIR}/lumaret-cli.h2m" --output "${LUMARET_MAN_DIR}/lumaret-cli.1"
          $<TARGET_FILE:lumaret-cli-installed>
  COMMAND gzip -9 -n -f "${LUMARET_MAN_DIR}/lumaret.1" "${LUMARET_MAN_DIR}/lumaret-cli.1"
  DEPENDS lumaret-installed lumaret-cli-installed "${PROJECT_SOURCE_DIR}/cmake/cli_manual_sections.cmake"
  COMMENT "Writing the manual pages"
  VERBATIM)
add_custom_target(lumaret-manual ALL DEPENDS "${LUMARET_MAN_DIR}/lumaret.1.gz" "${LUMARET_MAN_DIR}/lumaret-cli.1.gz")
install(FILES "${LUMARET_MAN_DIR}/lumaret.1.gz" "${LUMARET_MAN_DIR}/lumaret-cli.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# cpack -G DEB: the package installs where the executables look for their data, so
# configure with -DCMAKE_INSTALL_PREFIX=/usr for a system package.
set(CPACK_PACKAGE_NAME lumaret)
set(CPACK_PACKAGE_VENDOR "Lumaret")
set(CPACK_PACKAGE_CONTACT "Lumaret developers <lumaret@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts camera scans of colour negatives into positives")
set(CPACK_PACKAGE_DESCRIPTION
    "Decodes camera RAW photographs of colour negatives linearly, maps them through a calibrated transform onto the Status M densities of the film stock and its characteristic curves, and writes 16-bit TIFF positives with their colour profile. Calibrates camera, lens and light from a clear film frame and a 24-patch colour-target negative.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog")
set(CPACK_STRIP_FILES ON)
include(CPack)
