# Run by `cmake --install` around the installation of vorit.desktop, which
# lists photo types (VORIT_KEPT_TYPES) so that "Open with" offers the
# viewer for them. With VORIT_STEP "note", before the entry is installed,
# it notes the default application of each type as xdg-mime answers it;
# with "restore", after the desktop database is brought up to date, it
# writes each default that the installation changed back into
# VORIT_DATA/applications/mimeapps.list, where the desktop looks first
# (other lines of that file stay as they are). Nothing is noted for a
# staged installation (DESTDIR), which the desktop does not see yet.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(VORIT_XDG_MIME xdg-mime)
if(NOT VORIT_XDG_MIME)
  return()
endif()

function(vorit_default_of type result)
  execute_process(COMMAND ${VORIT_XDG_MIME} query default ${type}
    OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${result} "${answer}" PARENT_SCOPE)
endfunction()

if(VORIT_STEP STREQUAL "note")
  foreach(type ${VORIT_KEPT_TYPES})
    vorit_default_of(${type} before)
    set_property(GLOBAL PROPERTY "VORIT_DEFAULT_${type}" "${before}")
  endforeach()
  return()
endif()

set(list "${VORIT_DATA}/applications/mimeapps.list")
set(restored "")
foreach(type ${VORIT_KEPT_TYPES})
  get_property(before GLOBAL PROPERTY "VORIT_DEFAULT_${type}")
  vorit_default_of(${type} after)
  if(NOT before STREQUAL "" AND NOT before STREQUAL "vorit.desktop" AND
     NOT after STREQUAL before)
    string(APPEND restored "${type}=${before}\n")
  endif()
endforeach()
if(restored STREQUAL "")
  return()
endif()

# The restored defaults go at the top of the [Default Applications] group,
# which is made when the file has none. The text is handled as one string:
# its values hold semicolons, which CMake's lists would split.
set(text "")
if(EXISTS "${list}")
  file(READ "${list}" text)
endif()
set(group "[Default Applications]\n")
string(FIND "${text}" "${group}" at)
if(at EQUAL -1)
  if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(APPEND text "${group}${restored}")
else()
  string(LENGTH "${group}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" 0 ${at} head)
  string(SUBSTRING "${text}" ${at} -1 tail)
  set(text "${head}${restored}${tail}")
endif()
file(WRITE "${list}.part" "${text}")
file(RENAME "${list}.part" "${list}")
message(STATUS "Kept the photo defaults in ${list}:\n${restored}")
