# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build directory). Every path is relative to the prefix (GNUInstallDirs),
# so DESTDIR and --prefix are honoured and nothing lands outside them.
#
#   bin/quellform, bin/quellform-flow                  the programs
#   share/applications/quellform.desktop                the desktop entry
#   share/icons/hicolor/{48x48,128x128,256x256}/apps/   its icon (packaging/make-icons.sh)
#   share/man/man1/quellform.1.gz, quellform-flow.1.gz   the manual pages
#   share/quellform/                                    the scripts a user runs: the Slurm recipe
#                                                       and the private X server helper
#   share/doc/quellform/                                the README, the changelog and docs/ with
#                                                       their pictures, the licence
#                                                       (copyright, machine-readable) and the
#                                                       changelog (changelog.gz)
#
# and, as the component `dev` (the package quellform-dev), the solver and the surface geometry
# for other programs to build on:
#
#   include/quellform/base/, solver/, geometry/   their headers (base: the number reader the
#                                                solver's starting shapes use)
#   LIBDIR/libquellform_base.a, libquellform_solver.a, libquellform_geometry.a
#                                                         their static libraries (PIC); LIBDIR
#                                                         is lib/ARCHITECTURE (Debian) or lib
#   LIBDIR/cmake/Quellform/                               the CMake package: find_package
#                                                         (Quellform) gives Quellform::solver and
#                                                         Quellform::geometry
#   LIBDIR/pkgconfig/quellform-solver.pc, quellform-geometry.pc   the same for pkg-config
#   share/doc/quellform-dev/                              its licence and changelog
#
# Everything else is the component `runtime` (the package quellform).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME runtime)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS quellform-flow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QUELLFORM_BUILD_WINDOW)
  install(TARGETS quellform RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quellform.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 48 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/quellform-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quellform.png)
  endforeach()
endif()

# The manual pages carry the version of the project; the build directory holds the filled-in
# copies (the option tests read those) and, beside them, the gzipped ones that are installed.
# gzip -n leaves out the name and the time stamp, so that the same page gives the same bytes.
find_program(QUELLFORM_GZIP gzip REQUIRED)
set(man_dir ${PROJECT_BINARY_DIR}/packaging/man)
set(compressed_files)
foreach(page quellform quellform-flow)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.in ${man_dir}/${page}.1 @ONLY)
  list(APPEND compressed_files ${man_dir}/${page}.1.gz)
  add_custom_command(OUTPUT ${man_dir}/${page}.1.gz
                     COMMAND ${QUELLFORM_GZIP} -9 -n -k -f ${man_dir}/${page}.1
                     DEPENDS ${man_dir}/${page}.1 VERBATIM)
endforeach()
install(FILES ${man_dir}/quellform-flow.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(QUELLFORM_BUILD_WINDOW)
  install(FILES ${man_dir}/quellform.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The changelog, in Debian's format (dpkg-parsechangelog reads it); the package is made by
# the project itself, so it is a native package and the file is changelog.gz.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog} COPYONLY)
list(APPEND compressed_files ${changelog}.gz)
add_custom_command(OUTPUT ${changelog}.gz
                   COMMAND ${QUELLFORM_GZIP} -9 -n -k -f ${changelog}
                   DEPENDS ${changelog} VERBATIM)
add_custom_target(quellform_compressed_docs ALL DEPENDS ${compressed_files})
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licence in the machine-readable form of Debian's copyright files: the holder and the text
# are taken from LICENSE, the one place they are written; the text is a continuation of the
# License field, each line indented by one space and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no line 'Copyright (c) YEAR HOLDER' followed by the licence text")
endif()
set(QUELLFORM_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" licence_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
set(QUELLFORM_LICENSE_TEXT "${licence_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed job array's usage comment names the scripts where they are installed: after an
# install join-shards.sh is not on PATH, and scripts/ is a directory of the source tree. The
# prefix is known only when the install runs (cmake --install --prefix, cpack), so the copy is
# made then, in the build tree, and installed by the rule after it.
install(CODE "
  file(READ [[${PROJECT_SOURCE_DIR}/scripts/atlas.sbatch]] text)
  set(place \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/quellform\")
  string(REPLACE scripts/join-shards.sh \"\${place}/join-shards.sh\" text \"\${text}\")
  string(REPLACE scripts/atlas.sbatch \"\${place}/atlas.sbatch\" text \"\${text}\")
  file(WRITE [[${PROJECT_BINARY_DIR}/scripts/atlas.sbatch]] \"\${text}\")
")
install(PROGRAMS ${PROJECT_BINARY_DIR}/scripts/atlas.sbatch
                 ${PROJECT_SOURCE_DIR}/scripts/join-shards.sh
                 ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quellform)
# The README with the pages it links to, laid out as in the checkout, so that its links to docs/
# and the changelog resolve in the installed copy too.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/window.md ${PROJECT_SOURCE_DIR}/docs/batch-tool.md
              ${PROJECT_SOURCE_DIR}/docs/research.md ${PROJECT_SOURCE_DIR}/docs/install.md
              ${PROJECT_SOURCE_DIR}/docs/maintainers.md ${PROJECT_SOURCE_DIR}/docs/architecture.md
              ${PROJECT_SOURCE_DIR}/docs/testing.md ${PROJECT_SOURCE_DIR}/docs/performance.md
              ${PROJECT_SOURCE_DIR}/docs/browser.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.png" PATTERN "*.gif")

# ---- The solver and the geometry for other programs (component dev)
install(TARGETS quellform_base quellform_solver quellform_geometry EXPORT QuellformTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
foreach(directory base solver geometry)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${directory}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quellform/${directory} COMPONENT dev
          FILES_MATCHING PATTERN "*.h")
endforeach()
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quellform)
install(EXPORT QuellformTargets NAMESPACE Quellform:: DESTINATION ${package_dir} COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuellformConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/packaging/QuellformConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
# Before 1.0 a minor version may change the interface: only the same minor version is accepted.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/QuellformConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/QuellformConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/QuellformConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT dev)
# The pkg-config modules find the prefix from where they lie (${pcfiledir}), so that the tree can
# be moved, installed under DESTDIR or packaged for /usr and still be found.
file(RELATIVE_PATH QUELLFORM_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QUELLFORM_PC_PREFIX "${QUELLFORM_PC_PREFIX}")
foreach(module solver geometry)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/quellform-${module}.pc.in
                 ${PROJECT_BINARY_DIR}/packaging/quellform-${module}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/quellform-${module}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()
# A Debian package carries its own licence and changelog, under its own name.
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quellform-dev COMPONENT dev)

# ---- The Debian packages: quellform (the programs) and quellform-dev (the libraries)
set(QUELLFORM_PACKAGE_MAINTAINER "Quellform developers <quellform@example.org>" CACHE STRING
    "Maintainer field of the Debian package: name <e-mail>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quellform)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# A Debian package states its licence in share/doc/quellform/copyright (above); the RPM
# generator has a field for it.
set(CPACK_RPM_PACKAGE_LICENSE ${QUELLFORM_LICENSE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ricci flow on the rotationally symmetric 2-sphere")
# The summary above is the first line of each package's Description (CPack puts it there); this
# is the rest, and the development package's below.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Quellform evolves a rotationally symmetric metric on the 2-sphere under the
Ricci flow and shows the evolving sphere as a lit surface in an OpenGL window:
choose a starting shape with the mouse and flow it forward or backward in time.
.
The batch tool quellform-flow runs the same solver without a window and writes
CSV tables, the full state as JSON, triangle meshes (PLY, OBJ), atlases of the
whole family of starting shapes on all cores or as a Slurm job array, and
pictures of them.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUELLFORM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: computed by dpkg-shlibdeps from the shared libraries the programs link, and the font
# that every text of the window and the pictures is set in (render/text_block.h), a file no
# library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS fonts-dejavu-core)
# Movies of the flow are encoded by ffmpeg; everything else works without it. The private X
# server helper needs Xvfb and xauth.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS ffmpeg)
# The Python module (python/) is built for one python3 version, which the package then needs; its
# arrays and run() need numpy, the rest of it does not.
if(TARGET quellform_python)
  set(python_now ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR})
  math(EXPR python_next "${Python_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
         ", python3 (>= ${python_now}), python3 (<< ${Python_VERSION_MAJOR}.${python_next})")
  string(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS ", python3-numpy")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "xvfb, xauth")
# One package per component, the programs under the project's name.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quellform)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME quellform-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Static libraries and headers: nothing of them is loaded at run time; the C++ compiler that
# builds on them brings the C and C++ libraries they call.
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "The solver of Quellform (the metric on the rotationally symmetric 2-sphere,
its flow, the family of starting shapes, the embedding of the profile) and the
surface of revolution it gives, as static libraries built position-independent
(so that shared libraries can take them in) with their headers, a CMake package
(find_package(Quellform): Quellform::solver, Quellform::geometry) and the
pkg-config modules quellform-solver and quellform-geometry.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
