# Building blocks shared by every folder.
#
# orva_group(<target> DIRS <dir>... [LINKS <target>...])
#   A static library of every .cpp below the folders (tests/ folders left
#   out), and for each folder one test program test_<target>_<folder> of every
#   .cpp in a tests/ folder below it. Folders are relative to the calling CMakeLists.txt; "." takes
#   only the files directly in it.
function(orva_group target)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources)
  set(test_programs)
  foreach(dir IN LISTS ARG_DIRS)
    set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    if(dir STREQUAL ".")
      file(GLOB found CONFIGURE_DEPENDS ${base}/*.cpp)
      file(GLOB found_tests CONFIGURE_DEPENDS ${base}/tests/*.cpp)
      set(tname test_${target})
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${base}/*.cpp)
      list(FILTER found EXCLUDE REGEX "/tests/")
      file(GLOB_RECURSE found_tests CONFIGURE_DEPENDS ${base}/*.cpp)
      list(FILTER found_tests INCLUDE REGEX "/tests/")
      string(REGEX REPLACE "^src/" "" short "${dir}")
      string(REPLACE "/" "_" short "${short}")
      set(tname test_${target}_${short})
    endif()
    list(APPEND sources ${found})
    if(found_tests)
      list(APPEND test_programs ${tname})
      set(tests_of_${tname} ${found_tests})
    endif()
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
  endif()
  # One test program per folder, so that each folder's tests build and run
  # on their own.
  foreach(tname IN LISTS test_programs)
    orva_test_program(${tname} SOURCES ${tests_of_${tname}} LINKS ${target})
  endforeach()
endfunction()

# orva_test_program(<name> SOURCES <file>... LINKS <target>...)
function(orva_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} orva_test_paths GTest::gtest GTest::gtest_main
                        Threads::Threads)
  # ORVA_SOURCE_DIR and ORVA_BINARY_DIR come from one object of their own
  # (tests/support): a path compiled into every test object would make each
  # clean checkout miss the compiler cache for all of them.
  target_compile_options(${name} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/OrvaTestPaths.h")
  # The hashes of inputs past 4 GiB take minutes on a busy machine: their
  # program gets more time than the default every other test keeps, and
  # starts first (a clean build has no cost data), so that the others run
  # beside them instead of after them. Under the sanitizers (several times
  # slower) they are left to the ordinary build, which runs them in the same
  # CI run.
  set(longer)
  if(name STREQUAL "test_orva3_core_convert")
    set(longer TIMEOUT 2400 COST 5000)
    if(ORVA_SANITIZE)
      target_compile_definitions(${name} PRIVATE ORVA_LONG_INPUTS_IN_ORDINARY_BUILD=1)
    endif()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST
    # Discovery passes each list element on as a property of its own, so each
    # property holds one variable.
    PROPERTIES ENVIRONMENT "ORVA_KEY_FILE=${PROJECT_SOURCE_DIR}/dist/appData/cnf/OrvaPasswordKey.txt"
               ENVIRONMENT_MODIFICATION "ORVA_HEADLESS=set:1"
               ${longer})
endfunction()

# orva_embed_files(<target> SYMBOL <name> BASE <folder> FILES <file>...)
#   Files shipped inside a program (the web console's pages, the admin API's
#   OpenAPI description): a generated source of the target holds each file's
#   bytes as they are (never as a literal, which the execution character set
#   would convert), in the table
#     extern const EmbeddedFile <name>[];  // {name below BASE, bytes, size}, ..., {nullptr}
#   (EmbeddedFile.h). A file's change rebuilds it.
function(orva_embed_files target)
  cmake_parse_arguments(ARG "" "SYMBOL;BASE" "FILES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_SYMBOL}.cpp)
  # A list's ";" would split the command's argument: "," carries it.
  list(JOIN ARG_FILES "," joined)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DSYMBOL=${ARG_SYMBOL} -DBASE=${ARG_BASE}
            "-DFILES=${joined}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding ${ARG_SYMBOL}")
  target_sources(${target} PRIVATE ${output})
endfunction()
