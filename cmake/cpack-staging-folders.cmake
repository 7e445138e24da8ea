# SPDX-License-Identifier: MIT
# Run by CPack once a package's files are installed in its staging folder,
# before it packs them: the packages take their members' modes from there.
# install() sets the files' modes, but makes its folders under the umask;
# here every folder becomes rwxr-xr-x.
execute_process(
  COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -type d -exec chmod 755 {} +
  COMMAND_ERROR_IS_FATAL ANY)
