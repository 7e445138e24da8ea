# SPDX-License-Identifier: MIT
# What is installed, and the packages made of it. On Linux a .deb holds the
# program as built, for Debian and its derivatives; a .tar.gz holds the same
# program linked statically, which runs on any distribution and brings its
# own math library, so that its index moves only with the hardware. On
# Windows a .zip holds the program and its texts with CR LF line ends.
include(GNUInstallDirs)

set(TOLVANE_MAINTAINER "The Tolvane developers <developers@tolvane.org>")

# The pages that the README links go beside it, in docs/, so that its links
# lead somewhere in every package too.
file(GLOB TOLVANE_DOC_PAGES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/docs/*.md)

# On Windows the program sits at the top of the folder, beside its texts.
if(WIN32)
  set(program_dir .)
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS tolvane RUNTIME DESTINATION ${program_dir} COMPONENT program)
# tolvane-runs beside it, where it is built.
if(TARGET tolvane-runs)
  install(TARGETS tolvane-runs RUNTIME DESTINATION ${program_dir}
          COMPONENT program)
endif()

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${TOLVANE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "benchmark of the processor and its floating-point unit")
set(CPACK_PACKAGE_DESCRIPTION
"Tolvane runs a fixed, mixed single-precision workload (elementary
functions, small statistics, sorting, interpolation and a sweep over a 7x7
matrix), times it with a PC-style tick clock of about 18.2 ticks a second,
and prints one number: the CPU performance index, which is proportional to
speed. A run takes about half a minute; the program has no options and
reads no file.")
set(CPACK_STRIP_FILES ON)
# Each package holds its own set of the parts installed.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-per-package.cmake)
# The same commit makes the same packages, bit for bit, wherever, whenever,
# by whomever and under whatever umask they are made: CPack dates every
# member and every gzip stream SOURCE_DATE_EPOCH (taken from the last commit
# when unset, in cpack-per-package.cmake); the two scripts take the umask
# out of the modes and the packer out of the owners.
set(CPACK_TOLVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-staging-folders.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-owners.cmake)

if(WIN32)
  # A console program, started from a console window: the texts are in the
  # platform's own line ends, and there is no manual page.
  configure_file(README.md README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION . COMPONENT docs)
  # The pages that the README links, where its links lead.
  foreach(page IN LISTS TOLVANE_DOC_PAGES)
    configure_file(${page} ${page} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page} DESTINATION docs
            COMPONENT docs)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

# The manual page, compressed as Debian installs it (without a time stamp,
# so that the same sources make the same package).
set(manual_pages tolvane)
if(TARGET tolvane-runs)
  list(APPEND manual_pages tolvane-runs)
endif()
foreach(page IN LISTS manual_pages)
  configure_file(docs/${page}.1.in ${page}.1 @ONLY)
  add_custom_command(OUTPUT ${page}.1.gz
    COMMAND gzip -9nkf ${page}.1
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page}.1)
  add_custom_target(${page}_manual_page ALL DEPENDS ${page}.1.gz)
  # Built with the program, so that an install of the program finds it.
  add_dependencies(${page} ${page}_manual_page)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT docs)
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${TOLVANE_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        COMPONENT docs)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

# Debian's own files: the changelog, whose latest entry must be this
# version, and the licence as a machine-readable copyright file.
file(STRINGS packaging/changelog.in changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^tolvane \\(${TOLVANE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in: the latest entry is not "
                      "version ${TOLVANE_VERSION}: ${changelog_top}")
endif()
configure_file(packaging/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(debian_changelog ALL DEPENDS changelog.gz)

file(READ LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${license_text}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(FIND "${license_text}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${license_text}" ${terms_start} -1 license_terms)
string(STRIP "${license_terms}" license_terms)
string(REPLACE "\n" "\n " license_terms "${license_terms}")
string(REPLACE "\n \n" "\n .\n" license_terms "${license_terms}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tolvane

Files: *
Copyright: ${copyright_holders}
License: Expat
 ${license_terms}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
              ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The statically linked program goes in the tarball.
set(CPACK_TOLVANE_STATIC_PROGRAM ${TOLVANE_STATIC_PROGRAM})
if(TOLVANE_STATIC_PROGRAM)
  install(TARGETS tolvane_static RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT static EXCLUDE_FROM_ALL)
  if(TARGET tolvane-runs_static)
    install(TARGETS tolvane-runs_static
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT static EXCLUDE_FROM_ALL)
  endif()

  # One tarball a target, named after its Debian multiarch triple.
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(target_name ${CMAKE_LIBRARY_ARCHITECTURE})
  else()
    set(target_name linux-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_TOLVANE_TARBALL_NAME
      ${CPACK_PACKAGE_NAME}-${TOLVANE_VERSION}-${target_name}-static)
  list(APPEND CPACK_GENERATOR TGZ)
endif()
include(CPack)
