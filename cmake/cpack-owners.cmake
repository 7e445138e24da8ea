# SPDX-License-Identifier: MIT
# Run by CPack on the packages it made, for what they would take from the
# one who packs them. The tarball's and the zip's members belong to the
# user that runs cpack, and the .deb's own members (debian-binary,
# control.tar.gz and data.tar.gz, an ar archive) have the modes that the
# umask gave their files. The tarball is packed again by GNU tar, as
# reproducible-builds.org advises: members sorted by name, owned by root,
# dated SOURCE_DATE_EPOCH, gzip without a name or a time. Debian's
# strip-nondeterminism makes the zip's owners root and the .deb's members
# rw-r--r--, owned by root and dated SOURCE_DATE_EPOCH.
find_program(TOLVANE_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT TOLVANE_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "The packages are made reproducible by "
                      "strip-nondeterminism: apt-get install strip-nondeterminism")
endif()
set(date $ENV{SOURCE_DATE_EPOCH})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    # The ar normalizer is off unless asked for: binutils' ar needs none.
    execute_process(
      COMMAND ${TOLVANE_STRIP_NONDETERMINISM} --normalizers=+ar --type=ar
              --timestamp ${date} ${package}
      COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.zip$")
    execute_process(
      COMMAND ${TOLVANE_STRIP_NONDETERMINISM} --type=zip --timestamp ${date}
              ${package}
      COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.tar\\.gz$")
    set(unpacked ${package}.unpacked)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    execute_process(COMMAND tar -xpzf ${package} -C ${unpacked}
                    COMMAND_ERROR_IS_FATAL ANY)
    # tar made the top folder under the umask.
    execute_process(COMMAND find ${unpacked} -type d -exec chmod 755 {} +
                    COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB top RELATIVE ${unpacked} ${unpacked}/*)
    execute_process(
      COMMAND tar --sort=name --format=gnu --mtime=@${date} --owner=0
              --group=0 --numeric-owner -C ${unpacked} -cf - ${top}
      COMMAND gzip -9n
      OUTPUT_FILE ${package}
      COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${unpacked})
  endif()
endforeach()
