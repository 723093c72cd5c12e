# The references made from the code at build time, in references/ of the
# build folder:
#   tables.json        the settings files' tables and the admin API's route
#                      table, as gen_reference_tables reads them from the
#                      server's own code
#   settings.md        docs/settings.md (scripts/gen_references.py)
#   api.md             docs/api.md, from api/static/openapi.json
#   OrvaFtpServer.8    the man pages, from dist/man's scdoc sources with the
#   orva-ftpd-admin.1  settings reference put in
# docs/ keeps a copy of the two pages, so that they read in the repository;
# the docs tests fail while a copy differs from what the build makes, and
#   cmake --build build --target update_references
# writes the build's pages over them.
#
# Included after the programs; the packages install the man pages
# (Package.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(nlohmann_json 3 REQUIRED)
find_program(SCDOC_PROGRAM scdoc REQUIRED)

add_executable(gen_reference_tables ${PROJECT_SOURCE_DIR}/scripts/gen_reference_tables.cpp)
target_link_libraries(gen_reference_tables PRIVATE orvaftp_api orvaftp_records nlohmann_json::nlohmann_json
                      Threads::Threads)

set(reference_dir ${PROJECT_BINARY_DIR}/references)
set(reference_script ${PROJECT_SOURCE_DIR}/scripts/gen_references.py)
set(reference_tables ${reference_dir}/tables.json)
set(openapi ${PROJECT_SOURCE_DIR}/programs/OrvaFtpServer/api/static/openapi.json)

add_custom_command(OUTPUT ${reference_tables}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${reference_dir}
  COMMAND gen_reference_tables > ${reference_tables}
  DEPENDS gen_reference_tables
  COMMENT "Reading the settings and route tables for the references")
add_custom_command(OUTPUT ${reference_dir}/settings.md
  COMMAND ${Python3_EXECUTABLE} ${reference_script} settings-md ${reference_tables} ${reference_dir}/settings.md
  DEPENDS ${reference_tables} ${reference_script}
  COMMENT "Writing the settings reference")
add_custom_command(OUTPUT ${reference_dir}/api.md
  COMMAND ${CMAKE_COMMAND} -E make_directory ${reference_dir}
  COMMAND ${Python3_EXECUTABLE} ${reference_script} api-md ${openapi} ${reference_dir}/api.md
  DEPENDS ${openapi} ${reference_script}
  COMMENT "Writing the admin API reference")

set(reference_man_pages)
foreach(page OrvaFtpServer.8 orva-ftpd-admin.1)
  set(source ${PROJECT_SOURCE_DIR}/dist/man/${page}.scd)
  add_custom_command(OUTPUT ${reference_dir}/${page}
    COMMAND ${Python3_EXECUTABLE} ${reference_script} man ${source} ${reference_tables} ${reference_dir}/${page}.scd
    COMMAND ${SCDOC_PROGRAM} < ${reference_dir}/${page}.scd > ${reference_dir}/${page}
    DEPENDS ${source} ${reference_tables} ${reference_script}
    COMMENT "Writing the ${page} man page")
  list(APPEND reference_man_pages ${reference_dir}/${page})
endforeach()

add_custom_target(orva_references ALL
  DEPENDS ${reference_dir}/settings.md ${reference_dir}/api.md ${reference_man_pages})
add_custom_target(update_references
  COMMAND ${CMAKE_COMMAND} -E copy ${reference_dir}/settings.md ${reference_dir}/api.md ${PROJECT_SOURCE_DIR}/docs/
  DEPENDS orva_references
  COMMENT "Copying the settings and admin API references into docs/")

set(ORVA_REFERENCE_DIR ${reference_dir} CACHE INTERNAL "the references the build makes")
set(ORVA_SERVER_MAN_PAGE ${reference_dir}/OrvaFtpServer.8 CACHE INTERNAL "the server's man page")
set(ORVA_ADMIN_MAN_PAGE ${reference_dir}/orva-ftpd-admin.1 CACHE INTERNAL "the admin command's man page")
