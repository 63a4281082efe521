# cmake -DRESOURCE_DIR=<dir> -DFILES=<path;...> -DSTAMP=<file> -P CheckResourceFiles.cmake
# Fails naming every manifest file the resource rules did not write.
set(missing)
foreach(f IN LISTS FILES)
  if(NOT EXISTS ${RESOURCE_DIR}/${f})
    list(APPEND missing "  ${f}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n" text)
  message(FATAL_ERROR "the content manifest names files the build did not write in ${RESOURCE_DIR}:\n${text}")
endif()
file(TOUCH ${STAMP})
