# cmake -DDIST=<dist> -DMEDIUM=<folder> -DSTAMP=<file> -DLAUNCHER=<file> -DPROGRAMS=<a|b|c> -P LayOutMedium.cmake
# Lays the medium out anew: the launcher at the root, the distribution's
# trees under data/ (the placeholders that keep empty folders in git left
# out, the folders kept), the programs in data/appProg/bin.
file(REMOVE_RECURSE ${MEDIUM})
file(MAKE_DIRECTORY ${MEDIUM}/data)
file(COPY ${DIST}/appProg ${DIST}/appData DESTINATION ${MEDIUM}/data PATTERN ".gitkeep" EXCLUDE)
file(COPY ${LAUNCHER} DESTINATION ${MEDIUM})
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  file(COPY ${program} DESTINATION ${MEDIUM}/data/appProg/bin)
endforeach()
file(TOUCH ${STAMP})
