# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) over its staging folder, after the
# install rules and before the .deb files are made: Debian wants manual
# pages and the changelog compressed (gzip -9n: no name, no time stamp, so
# the same build gives the same package). A plain `cmake --install` keeps
# them as they are.
file(GLOB_RECURSE pw_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS pw_staged)
  if(NOT file MATCHES "/share/man/man[^/]+/[^/]+$" AND NOT file MATCHES "/share/doc/[^/]+/changelog$")
    continue()
  endif()
  if(file MATCHES "\\.gz$" OR IS_SYMLINK "${file}")
    continue()
  endif()
  execute_process(COMMAND gzip -9 -n -f "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip -9 -n ${file} failed: ${result}")
  endif()
endforeach()
