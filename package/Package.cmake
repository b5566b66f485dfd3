# The Debian package, made by CPack from what "cmake --install" installs (scripts/package builds
# it from a Release build with the prefix /usr). Its dependencies are those of the libraries the
# programs link, as dpkg-shlibdeps reads them from the programs.
set(ODREL_MAINTAINER "Odrel developers <odrel@example.org>"
    CACHE STRING "The package's maintainer: name and e-mail address")

# Debian's changelog and copyright, which every package carries in /usr/share/doc/<package>; a
# package whose version has no Debian revision ("0.9") keeps its changelog as changelog.gz.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/odrel)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                   COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/package/changelog >
                           ${CMAKE_BINARY_DIR}/package/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
                   COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME odrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ODREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ODREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "follow a point through videos and measure how far it moves")
# The long description, which CPack writes under the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Odrel is a desktop measuring tool for experiments. It opens a picture, a
video or a camera; the user clicks a point, and Odrel follows it from frame
to frame with pyramidal Lucas-Kanade optical flow, records it with time
stamps, draws it with its trail and a scale bar, and reports how far it moved
in pixels and in real length units. The set-up and the data are saved as
project files (XML, text or binary) and exported as CSV.
.
odrel-track analyses a video the same way without a window, for scripts.
A sample video of a pendulum and its project are in /usr/share/odrel.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian installs programs without their symbols; the Release build has none to lose but the
# names, which strip takes.
set(CPACK_STRIP_FILES ON)
# Debian's programs live under /usr, whatever prefix "cmake --install" has by default.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
