# The game's resources are staged in <build>/resources, next to the binary,
# where the program finds them by default.
set(CV_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
add_custom_target(cindervale_resources ALL)

# cv_add_resources(DEST <subfolder> FILES <file>...)
# Copies hand-written resource files from the current source folder.
function(cv_add_resources)
  cmake_parse_arguments(R "" "DEST" "FILES" ${ARGN})
  set(outs)
  foreach(f IN LISTS R_FILES)
    get_filename_component(name ${f} NAME)
    set(out ${CV_RESOURCE_DIR}/${R_DEST}/${name})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${f} ${out}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}
      VERBATIM)
    list(APPEND outs ${out})
  endforeach()
  string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR}/${R_DEST}")
  add_custom_target(cv_res_${key} DEPENDS ${outs})
  add_dependencies(cindervale_resources cv_res_${key})
endfunction()

# cv_generate_resources(NAME <name> TOOL <target> OUTPUTS <file>... ARGS <arg>... [DEPENDS <file>...])
# Runs a generator tool of ours; outputs are relative to the resource folder.
# The tool must write them deterministically. It runs again when the tool or
# one of the DEPENDS files changes, and only then.
function(cv_generate_resources)
  cmake_parse_arguments(G "" "NAME;TOOL" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  set(outs)
  foreach(o IN LISTS G_OUTPUTS)
    list(APPEND outs ${CV_RESOURCE_DIR}/${o})
  endforeach()
  add_custom_command(OUTPUT ${outs}
    COMMAND $<TARGET_FILE:${G_TOOL}> ${G_ARGS}
    DEPENDS ${G_TOOL} ${G_DEPENDS}
    WORKING_DIRECTORY ${CV_RESOURCE_DIR}
    VERBATIM)
  add_custom_target(cv_gen_${G_NAME} DEPENDS ${outs})
  add_dependencies(cindervale_resources cv_gen_${G_NAME})
endfunction()

# cv_manifest_files(<manifest> <producer> <variable>)
# The files that the manifest's "file" lines give to one producer; the
# manifest is watched, so editing it reconfigures.
function(cv_manifest_files manifest producer variable)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(STRINGS ${manifest} lines REGEX "^file[ \t]")
  set(files)
  foreach(line IN LISTS lines)
    if(line MATCHES "^file[ \t]+([^ \t]+)[ \t]+${producer}[ \t]*(#.*)?$")
      list(APPEND files ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
