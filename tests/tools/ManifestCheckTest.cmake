cmake_minimum_required(VERSION 3.25)
# cmake -DSOURCE_DIR=<root> -P ManifestCheckTest.cmake
# The configure-time comparison of manifest file lines and resource rules,
# both ways, on made-up lists.
include(${SOURCE_DIR}/cmake/CindervaleManifest.cmake)

function(expect_problems named declared expected_count)
  cv_manifest_problems("${named}" "${declared}" problems)
  list(LENGTH problems count)
  if(NOT count EQUAL expected_count)
    message(FATAL_ERROR "named [${named}] declared [${declared}]: ${count} problems, expected ${expected_count}: ${problems}")
  endif()
  set(last_problems "${problems}" PARENT_SCOPE)
endfunction()

expect_problems("a.pvr=texgen;b.wav=sounds" "b.wav=sounds;a.pvr=texgen" 0)
expect_problems("a.pvr=texgen;b.wav=sounds" "a.pvr=texgen" 1)
if(NOT last_problems MATCHES "the manifest names b.wav from sounds, which no resource rule produces")
  message(FATAL_ERROR "unexpected text: ${last_problems}")
endif()
expect_problems("a.pvr=texgen" "a.pvr=texgen;c.png=texgen" 1)
if(NOT last_problems MATCHES "the build produces c.png from texgen, which no manifest line names")
  message(FATAL_ERROR "unexpected text: ${last_problems}")
endif()
# The same file from another producer is a mismatch both ways.
expect_problems("a.pvr=texgen" "a.pvr=uiassets" 2)
expect_problems("" "" 0)
