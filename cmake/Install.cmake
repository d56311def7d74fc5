# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Installing Quillet like any desktop program: `make install` (cmake --install,
# PREFIX and DESTDIR honoured, the installed files listed in
# install_manifest.txt for `make uninstall`) and `make deb` (the Debian source
# package in debian/, built by dpkg-buildpackage).
#
# Two builds of one source: the executable `quillet` of the build tree is the
# portable one (its files beside it, as copied by hand), and `quillet_installed`
# (build/installed/quillet) is the one installed and packaged, which keeps its
# files in the per-user folders. The choice is made when compiling, not guessed
# at run time from the install prefix: a package unpacked anywhere (dpkg-deb -x,
# a DESTDIR staging root, another prefix) still behaves as installed, and a
# portable copy that happens to sit in /usr/bin still keeps its own files.

include(GNUInstallDirs)

set(QUILLET_APP_ID "io.github.quillet.Quillet" CACHE INTERNAL "reverse-DNS application id")
set(QUILLET_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
cmake_path(NORMAL_PATH QUILLET_PACKAGING_DIR)
# The icon set: an SVG master and its renderings.
set(QUILLET_ICON_DIR ${CMAKE_SOURCE_DIR}/resources/icons CACHE PATH "Folder of quillet.svg and quillet-<N>.png")

target_compile_definitions(quillet PRIVATE QUILLET_APP_ID="${QUILLET_APP_ID}"
                                           QUILLET_VERSION="${PROJECT_VERSION}")

# The installed build: the same sources and libraries, one definition more.
get_target_property(_quillet_sources quillet SOURCES)
get_target_property(_quillet_source_dir quillet SOURCE_DIR)
get_target_property(_quillet_libraries quillet LINK_LIBRARIES)
set(_quillet_installed_sources)
foreach(src IN LISTS _quillet_sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${_quillet_source_dir})
    list(APPEND _quillet_installed_sources ${src})
endforeach()
add_executable(quillet_installed ${_quillet_installed_sources})
target_link_libraries(quillet_installed PRIVATE ${_quillet_libraries})
target_compile_definitions(quillet_installed PRIVATE QUILLET_INSTALLED_LAYOUT QUILLET_APP_ID="${QUILLET_APP_ID}"
                                                     QUILLET_VERSION="${PROJECT_VERSION}")
# Same file name as the portable build, so the window class (StartupWMClass) matches.
set_target_properties(quillet_installed PROPERTIES OUTPUT_NAME quillet
                                                   RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)

# Compressed man page and changelog, as Debian wants them.
set(_quillet_doc_dir ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(
    OUTPUT ${_quillet_doc_dir}/quillet.1.gz ${_quillet_doc_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_quillet_doc_dir}
    COMMAND gzip -9n -c ${QUILLET_PACKAGING_DIR}/quillet.1 > ${_quillet_doc_dir}/quillet.1.gz
    COMMAND gzip -9n -c ${QUILLET_PACKAGING_DIR}/changelog > ${_quillet_doc_dir}/changelog.gz
    DEPENDS ${QUILLET_PACKAGING_DIR}/quillet.1 ${QUILLET_PACKAGING_DIR}/changelog
    VERBATIM)
add_custom_target(quillet_docs ALL DEPENDS ${_quillet_doc_dir}/quillet.1.gz ${_quillet_doc_dir}/changelog.gz)

# `make install` and the package build only what they install (see the Makefile),
# not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS quillet_installed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUILLET_PACKAGING_DIR}/${QUILLET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLET_PACKAGING_DIR}/${QUILLET_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_quillet_doc_dir}/quillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUILLET_PACKAGING_DIR}/copyright ${_quillet_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillet)
install(FILES ${QUILLET_ICON_DIR}/quillet.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLET_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${QUILLET_ICON_DIR}/quillet-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${QUILLET_APP_ID}.png)
endforeach()
