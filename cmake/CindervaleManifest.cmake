# The content manifest (content/manifest/*.txt) names every file the build
# writes into the resource folder. Two checks keep it and the build rules in
# step:
# - at configure time, every "file" line must be a declared output of a
#   resource rule with the same producer, and every declared output must have
#   a "file" line: either mismatch stops the configure step with the list;
# - at build time, after every resource rule has run, each named file must
#   exist (a generator that declares a file but does not write it fails here).
set(CV_MANIFEST_DIR ${PROJECT_SOURCE_DIR}/content/manifest)

# The "<path>=<producer>" pairs of the manifest's file lines.
function(cv_read_manifest_files out_var)
  file(GLOB manifests ${CV_MANIFEST_DIR}/*.txt)
  list(SORT manifests)
  set(pairs)
  foreach(m IN LISTS manifests)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${m})
    file(STRINGS ${m} lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*file[ \t]+([^ \t#]+)[ \t]+([^ \t#]+)")
        list(APPEND pairs "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endforeach()
  set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()

# The manifest's file lines of one producer, for a generator's OUTPUTS.
function(cv_manifest_files_of producer out_var)
  cv_read_manifest_files(pairs)
  set(files)
  foreach(p IN LISTS pairs)
    if(p MATCHES "^(.*)=${producer}$")
      list(APPEND files ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

# The disagreements of the manifest's "<path>=<producer>" pairs and the
# declared outputs, one line each; empty when they agree.
function(cv_manifest_problems named declared out_var)
  set(problems)
  foreach(p IN LISTS named)
    if(NOT p IN_LIST declared)
      string(REPLACE "=" " from " p_text "${p}")
      list(APPEND problems "  the manifest names ${p_text}, which no resource rule produces")
    endif()
  endforeach()
  foreach(p IN LISTS declared)
    if(NOT p IN_LIST named)
      string(REPLACE "=" " from " p_text "${p}")
      list(APPEND problems "  the build produces ${p_text}, which no manifest line names")
    endif()
  endforeach()
  set(${out_var} ${problems} PARENT_SCOPE)
endfunction()

# Call once, after every folder that declares resources has been added.
function(cv_check_content_manifest)
  cv_read_manifest_files(named)
  get_property(declared GLOBAL PROPERTY CV_RESOURCE_OUTPUTS)
  cv_manifest_problems("${named}" "${declared}" problems)
  if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "content manifest (${CV_MANIFEST_DIR}) and resource rules disagree:\n${text}")
  endif()

  set(paths)
  foreach(p IN LISTS named)
    string(REGEX REPLACE "=.*$" "" path "${p}")
    list(APPEND paths ${path})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/content_manifest.stamp)
  set(outputs)
  foreach(path IN LISTS paths)
    list(APPEND outputs ${CV_RESOURCE_DIR}/${path})
  endforeach()
  file(GLOB manifests ${CV_MANIFEST_DIR}/*.txt)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRESOURCE_DIR=${CV_RESOURCE_DIR} "-DFILES=${paths}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckResourceFiles.cmake
    DEPENDS ${outputs} ${manifests} ${PROJECT_SOURCE_DIR}/cmake/CheckResourceFiles.cmake
    COMMENT "Checking the resource folder against the content manifest"
    VERBATIM)
  add_custom_target(cv_check_content_manifest ALL DEPENDS ${stamp})
  add_dependencies(cv_check_content_manifest cindervale_resources)
endfunction()
