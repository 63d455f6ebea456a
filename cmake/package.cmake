# The Debian package: `cmake --build build --target package` makes zelnor_<version>_<arch>.deb from
# the install rules, installed under /usr. The shared libraries the programs need are found by
# dpkg-shlibdeps; the fonts are named here, since the programs open them by name or path only.
set(ZELNOR_PACKAGE_MAINTAINER "Zelnor developers <zelnor@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# The package's documents: a Debian package ships its copyright and its changelog, compressed.
set(zelnor_package_documents ${CMAKE_INSTALL_DATADIR}/doc/zelnor)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
                   COMMAND ${ZELNOR_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/cmake/package/changelog
                           > ${PROJECT_BINARY_DIR}/package/changelog.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/cmake/package/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz cmake/package/copyright
        DESTINATION ${zelnor_package_documents})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelnor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelnor developers")
set(CPACK_PACKAGE_CONTACT ${ZELNOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZELNOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the controls of .frm form files into text or a workbook")
# The summary above is the synopsis line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Zelnor reads form description files (.frm), in which each window is written\n"
    "as nested blocks of controls and property lines, and lists their controls:\n"
    "running number, form, name, index, caption and tool tip text. It writes them\n"
    "for a whole folder tree into a tilde-separated text file, or for one form\n"
    "into a workbook (.xls or .xlsx) with a heading row on every printed page.\n"
    "\n"
    "The package holds the Qt window (zelnor) and the command line (zelnor-cli),\n"
    "which runs the same listings for scripts and CI.")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window draws in Carlito, falling back to DejaVu Sans; the workbook's row heights are measured
# with font files whose paths are compiled in (workbook/CMakeLists.txt names their packages).
get_property(zelnor_font_packages GLOBAL PROPERTY ZELNOR_FONT_PACKAGES)
list(APPEND zelnor_font_packages fonts-crosextra-carlito fonts-dejavu-core)
list(REMOVE_DUPLICATES zelnor_font_packages)
list(SORT zelnor_font_packages)
list(JOIN zelnor_font_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
