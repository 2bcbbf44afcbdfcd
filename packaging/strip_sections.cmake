# Run by cpack after the programs are installed into its staging folder:
# removes the .comment and .note sections, as Debian's dh_strip does.
# The source tarball holds no programs.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(STRIP strip REQUIRED)
foreach(program torvin torvin-host)
  file(GLOB_RECURSE found "${CPACK_TEMPORARY_DIRECTORY}/*/bin/${program}")
  if(NOT found)
    message(FATAL_ERROR "strip_sections: no ${program} under ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
  foreach(file IN LISTS found)
    execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endforeach()
