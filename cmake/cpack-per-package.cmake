# SPDX-License-Identifier: MIT
# Read by CPack as it makes each package: the parts that package holds, and
# for the archives one folder around them; and the time that every member
# of every package carries.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C ${CPACK_TOLVANE_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR NOT commit_time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The packages carry the time of the last commit, "
                        "and git cannot tell it here: set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
# The zip stores its members' times as local time.
set(ENV{TZ} UTC)
if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps CPack would quietly make a .deb with no Depends.
  find_program(TOLVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT TOLVANE_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "The .deb needs dpkg-shlibdeps to compute its "
                        "Depends: apt-get install dpkg-dev")
  endif()
  set(CPACK_COMPONENTS_ALL program docs debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  if(NOT CPACK_TOLVANE_STATIC_PROGRAM)
    message(FATAL_ERROR "The tarball holds the statically linked program: "
                        "configure with -DTOLVANE_STATIC_PROGRAM=ON")
  endif()
  set(CPACK_COMPONENTS_ALL static docs license)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_TOLVANE_TARBALL_NAME})
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL program docs)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
