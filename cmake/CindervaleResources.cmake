# The game's resources are staged in <build>/resources, next to the binary,
# where the program finds them by default.
set(CV_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
add_custom_target(cindervale_resources ALL)

# Every file a rule writes into the resource folder is declared here, with
# its producer, so that the content manifest can be checked against it
# (cmake/CindervaleManifest.cmake).
function(cv_declare_resource_outputs producer)
  foreach(o IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY CV_RESOURCE_OUTPUTS "${o}=${producer}")
  endforeach()
endfunction()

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
    cv_declare_resource_outputs(copy ${R_DEST}/${name})
  endforeach()
  string(MD5 key "${CMAKE_CURRENT_SOURCE_DIR}/${R_DEST}")
  add_custom_target(cv_res_${key} DEPENDS ${outs})
  add_dependencies(cindervale_resources cv_res_${key})
endfunction()

# cv_generate_resources(NAME <name> TOOL <target> OUTPUTS <file>... ARGS <arg>... [DEPENDS <file>...])
# Runs a generator tool of ours; outputs are relative to the resource folder
# and are declared under the producer <name>. The tool must write them
# deterministically; it runs again only when the tool or a DEPENDS file changes.
function(cv_generate_resources)
  cmake_parse_arguments(G "" "NAME;TOOL" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  cv_declare_resource_outputs(${G_NAME} ${G_OUTPUTS})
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
