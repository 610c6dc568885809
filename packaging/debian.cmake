# The Debian package (scripts/package.sh): cpack -G DEB on a Release build
# configured with -DTIMELOG_DEBIAN_PACKAGE=ON, which installs the manual pages
# compressed and the package's documents as Debian lays them out.

set(timelog_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/timelog)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${timelog_doc_dir})
# Compressed without a name or a time stamp, so a rebuild gives the same bytes.
function(timelog_gzip source output)
  add_custom_command(OUTPUT ${output} DEPENDS ${source}
    COMMAND gzip -9n -c ${source} > ${output} VERBATIM)
endfunction()
timelog_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${timelog_doc_dir})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME timelog)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
set(timelog_compressed_pages)
foreach(page ${timelog_manual_pages})
  get_filename_component(name ${page} NAME)
  timelog_gzip(${page} ${CMAKE_BINARY_DIR}/man/${name}.gz)
  list(APPEND timelog_compressed_pages ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
add_custom_target(timelog_package_files ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz ${timelog_compressed_pages})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME timelog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "timelog maintainers <maintainers@users.noreply.c-seed-5b157478.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "business-use time log of computer jobs")
# The long description; CPack puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tmstart, run when a job begins, records its start time. tmlog, run when it
ends, asks who worked, with which program and how much of the time was not
business use, and appends one record to the usage log. tmreport prints the
business-use statement of the logs: total, business and non-business use
and the business share by month, week, name, program and more, as text, CSV
or JSON, or as an HTML page to print: the statement with its heading, each
group's bar and a block for the signature. tmedit corrects the log's records
in an editor, checks them and installs the corrected log under its lock,
keeping each record appended meanwhile; every correction is recorded in a
journal, and tmedit --undo takes the last one back.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs are static: dpkg-shlibdeps finds no library to depend on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
