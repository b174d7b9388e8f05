# Copies each of FILES from SOURCE_DIR to DESTINATION_DIR unless it exists there.
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${DESTINATION_DIR}/${file}")
    get_filename_component(directory "${DESTINATION_DIR}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    file(COPY_FILE "${SOURCE_DIR}/${file}" "${DESTINATION_DIR}/${file}")
  endif()
endforeach()
