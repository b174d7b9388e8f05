# The build tree gets its own data directory, filled from resources/ only where a
# file is missing, so that calibration sets and the configuration a user saved
# there survive a rebuild.
file(GLOB_RECURSE LUMARET_RESOURCE_FILES CONFIGURE_DEPENDS
     RELATIVE "${PROJECT_SOURCE_DIR}/resources" "${PROJECT_SOURCE_DIR}/resources/*")
list(FILTER LUMARET_RESOURCE_FILES EXCLUDE REGEX "^(embedded|desktop)/")

add_custom_target(lumaret-data ALL
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/resources
          -DDESTINATION_DIR=${LUMARET_DATA_PATH}
          "-DFILES=${LUMARET_RESOURCE_FILES}"
          -P ${PROJECT_SOURCE_DIR}/cmake/copy_missing.cmake
  COMMENT "Filling the data directory ${LUMARET_DATA_PATH}"
  VERBATIM)

install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/"
        DESTINATION "${LUMARET_INSTALL_DATA_PATH}"
        PATTERN "embedded" EXCLUDE
        PATTERN "desktop" EXCLUDE)

# Each executable is linked twice: once knowing the build tree's data directory
# and once knowing the installed one; only the second is installed.
function(lumaret_add_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE lumaret-data-path-build)
  add_dependencies(${name} lumaret-data)  # built alone, it still finds its data

  add_executable(${name}-installed ${ARGN})
  target_link_libraries(${name}-installed PRIVATE lumaret-data-path-installed)
  set_target_properties(${name}-installed PROPERTIES
    OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/installed")
  install(TARGETS ${name}-installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
