# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) in each package's staging folder
# before it is packed: the Debian documents every package carries
# (copyright, changelog.gz) and gzip-compressed manual pages. A plain
# cmake --install leaves these alone.
file(GLOB tesmar_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(staged IN LISTS tesmar_staged)
  if(NOT IS_DIRECTORY "${staged}")
    continue()
  endif()
  get_filename_component(component "${staged}" NAME)
  string(TOUPPER "${component}" COMPONENT)
  set(package "${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}")
  if(package STREQUAL "")
    message(FATAL_ERROR "component ${component} has no package name (package/packages.cmake)")
  endif()
  set(root "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}")
  # file(COPY), not file(INSTALL): CPack's DESTDIR is already in the path.
  file(COPY "${CPACK_TESMAR_PACKAGE_DIR}/copyright" DESTINATION "${root}/share/doc/${package}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # -n: no name or time stamp in the gzip header, so packages are reproducible.
  execute_process(COMMAND gzip -9nc "${CPACK_TESMAR_PACKAGE_DIR}/changelog"
    OUTPUT_FILE "${root}/share/doc/${package}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endforeach()
