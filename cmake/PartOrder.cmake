# The order of the parts inside a module. A module cut into parts lists them, lowest first, as
# folders below the top folder (rows TREVO_PARTS_<module> in cmake/Boundaries.cmake). A source
# or header of a part includes headers of its own part and of the parts before it, never one of
# a part after it: such an include fails the configure, with the file, the include and the two
# parts named.
#
# An include is matched to the header it names by the end of its path: "platform/Clock.h" is
# the header at <part>/include/platform/Clock.h, "HostSession.h" one of that name in any part.
# A name that two parts both hold is taken as the lowest of them, so a header beside its
# includer is never refused for a namesake higher up (and a namesake lower down hides an
# upward include: keep header names unique within a module). Includes of headers outside the
# module's parts (the system, other modules) are not judged here.

# Sets `out` to every finding of the parts `parts` (folders relative to `top`, lowest
# first) of the module `module`.
function(trevo_part_order_findings module top parts out)
  set(findings)
  set(rank 0)
  foreach(part ${parts})
    if(NOT IS_DIRECTORY "${top}/${part}")
      list(APPEND findings "${module}: the part ${part} is not a folder")
      math(EXPR rank "${rank} + 1")
      continue()
    endif()
    if(CMAKE_SCRIPT_MODE_FILE)
      set(depends)
    else()
      set(depends CONFIGURE_DEPENDS)
    endif()
    file(GLOB_RECURSE files RELATIVE "${top}/${part}" ${depends} "${top}/${part}/*.h"
         "${top}/${part}/*.cpp")
    set(_files_${rank} ${files})
    foreach(file ${files})
      if(NOT file MATCHES "\\.h$")
        continue()
      endif()
      # Every end of the header's path names it: "Clock.h", "platform/Clock.h", ...
      string(REPLACE "/" ";" steps "${file}")
      set(suffix "")
      list(REVERSE steps)
      foreach(step ${steps})
        if(suffix STREQUAL "")
          set(suffix "${step}")
        else()
          set(suffix "${step}/${suffix}")
        endif()
        string(MAKE_C_IDENTIFIER "${suffix}" key)
        if(NOT DEFINED _rank_${key})
          set(_rank_${key} ${rank})
        endif()
      endforeach()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()

  set(rank 0)
  foreach(part ${parts})
    foreach(file ${_files_${rank}})
      set(path "${top}/${part}/${file}")
      file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" name
                             "${line}")
        string(MAKE_C_IDENTIFIER "${name}" key)
        if(NOT DEFINED _rank_${key})
          continue()
        endif()
        set(target_rank ${_rank_${key}})
        if(target_rank GREATER rank)
          list(GET parts ${target_rank} higher)
          list(APPEND findings
               "${part}/${file} includes \"${name}\" of the later part ${higher}")
        endif()
      endforeach()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} ${findings} PARENT_SCOPE)
endfunction()

# Fails the configure with every finding of the modules named in TREVO_PART_MODULES.
function(trevo_check_part_order)
  set(all)
  foreach(module ${TREVO_PART_MODULES})
    trevo_part_order_findings(${module} "${PROJECT_SOURCE_DIR}" "${TREVO_PARTS_${module}}" found)
    list(APPEND all ${found})
  endforeach()
  if(all)
    list(JOIN all "\n  " text)
    message(FATAL_ERROR "Part order check:\n  ${text}")
  endif()
endfunction()
