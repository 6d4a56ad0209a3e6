# SPDX-License-Identifier: MIT
# Compresses the written man pages as Debian ships them (gzip -9n: no name,
# no time stamp, so the same pages give the same bytes) and makes each
# function's name a link to its group's page.
#   cmake -DMAN=<pages> -DOUT=<compressed> -DLINKS=<alias page lines> -P compress_man.cmake
file(REMOVE_RECURSE ${OUT})
file(GLOB_RECURSE pages RELATIVE ${MAN} ${MAN}/*)
foreach(page ${pages})
  get_filename_component(dir ${OUT}/${page} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND gzip -9n -c ${MAN}/${page} OUTPUT_FILE ${OUT}/${page}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${MAN}/${page} failed")
  endif()
endforeach()
file(STRINGS ${LINKS} links)
foreach(link ${links})
  string(REPLACE " " ";" pair "${link}")
  list(GET pair 0 alias)
  list(GET pair 1 page)
  if(NOT EXISTS ${OUT}/${page}.gz)
    message(FATAL_ERROR "${alias} names ${page}, which is not written")
  endif()
  get_filename_component(target ${page} NAME)
  file(CREATE_LINK ${target}.gz ${OUT}/${alias}.gz SYMBOLIC)
endforeach()
