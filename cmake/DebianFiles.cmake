# Run by CPack in the package's staging folder before it packs it: the manual
# pages compressed with "gzip -9n" and the Debian changelog added, as Debian's
# policy asks of every package (a plain "cmake --install" keeps the pages as
# they are and installs no changelog).
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB pages "${stage}/${CPACK_VANTREL_MAN_DIR}/man*/*.[1-9]")
file(COPY_FILE "${CPACK_VANTREL_CHANGELOG}" "${stage}/${CPACK_VANTREL_DOC_DIR}/changelog")
foreach(file IN LISTS pages ITEMS "${stage}/${CPACK_VANTREL_DOC_DIR}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed (${status})")
  endif()
endforeach()
