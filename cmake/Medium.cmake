# The distribution medium, laid out in <build>/medium by the target
# "medium" (part of every build):
#
#   Installer                 the launcher, started from this folder
#   data/appProg/bin/         OrvaFtpServer, orva-ftpd-admin, ZebInstaller, ZebUnInstaller
#   data/appProg/cnf, res     from dist/appProg
#   data/appData/             from dist/appData
#
# Included where every program target is known. A program whose target
# does not exist in this tree is left out, with a note at configure time.
set(ORVA_MEDIUM_DIR ${PROJECT_BINARY_DIR}/medium CACHE INTERNAL "the distribution medium's folder")
set(medium_program_files)
set(medium_program_targets Installer)
foreach(program OrvaFtpServer orva-ftpd-admin ZebInstaller ZebUnInstaller)
  set(type "")
  if(TARGET ${program})
    get_target_property(type ${program} TYPE)
  endif()
  if(type STREQUAL "EXECUTABLE")
    list(APPEND medium_program_files "$<TARGET_FILE:${program}>")
    list(APPEND medium_program_targets ${program})
  else()
    message(STATUS "medium: no program ${program} in this tree; the medium goes without it")
  endif()
endforeach()
string(JOIN "|" medium_programs ${medium_program_files})

file(GLOB_RECURSE medium_dist_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/*)
# The list of the distribution's files, rewritten only when it changes: a
# file added to dist/ lays the medium out again however old the file is.
string(JOIN "\n" medium_dist_list ${medium_dist_files})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/medium-files.txt CONTENT "${medium_dist_list}\n")
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/medium.stamp
  COMMAND ${CMAKE_COMMAND} -DDIST=${PROJECT_SOURCE_DIR}/dist -DMEDIUM=${ORVA_MEDIUM_DIR} -DSTAMP=${PROJECT_BINARY_DIR}/medium.stamp
          -DLAUNCHER=$<TARGET_FILE:Installer> "-DPROGRAMS=${medium_programs}"
          -P ${PROJECT_SOURCE_DIR}/cmake/LayOutMedium.cmake
  DEPENDS ${medium_program_targets} ${medium_dist_files} ${PROJECT_BINARY_DIR}/medium-files.txt
          ${PROJECT_SOURCE_DIR}/cmake/LayOutMedium.cmake
  COMMENT "Laying out the distribution medium in ${ORVA_MEDIUM_DIR}"
  VERBATIM)
add_custom_target(medium ALL DEPENDS ${PROJECT_BINARY_DIR}/medium.stamp)
