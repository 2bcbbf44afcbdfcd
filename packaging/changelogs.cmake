# cmake -DCHANGELOG=FILE -DOUT=DIR -DGZIP=gzip -P changelogs.cmake
#
# Makes the package's two change logs from CHANGELOG, which is written in
# the form of a Debian changelog:
#   changelog.Debian.gz  CHANGELOG as it is
#   changelog.gz         the same history by upstream versions: each entry's
#                        first line "torvin (2.0-1) unstable; urgency=medium"
#                        becomes "torvin 2.0", its trailer line " -- WHO  DATE"
#                        "released DATE"
# Both compressed as Debian's tools do it: -9, no name or time stamp.
file(STRINGS ${CHANGELOG} lines)
set(upstream "")
foreach(line IN LISTS lines)
  if(line MATCHES "^torvin \\(([0-9.]+)-[^)]*\\) ")
    string(APPEND upstream "torvin ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ -- .*  (.*)$")
    string(APPEND upstream "released ${CMAKE_MATCH_1}\n")
  else()
    string(APPEND upstream "${line}\n")
  endif()
endforeach()
file(WRITE ${OUT}/changelog "${upstream}")
configure_file(${CHANGELOG} ${OUT}/changelog.Debian COPYONLY)
foreach(log changelog changelog.Debian)
  execute_process(COMMAND ${GZIP} -9 -n -f ${OUT}/${log} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
