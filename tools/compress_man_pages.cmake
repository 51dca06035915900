# Run by cpack once the files are staged and before the package is made: the
# man pages in the package are compressed as Debian keeps them (gzip -9n: no
# name or time stamp inside, so the same page makes the same bytes). The
# install tree that `cmake --install` makes keeps them as they are.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man*/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}: ${status}")
  endif()
endforeach()
