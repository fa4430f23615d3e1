# The part order check on a small module of three parts, written afresh under WORK_DIR:
# includes that run down or stay in their part pass, and each include that runs up is found
# once, with its file, its include and the later part named.
#
#   cmake -DTREVO_SOURCE_DIR=<top> -DWORK_DIR=<folder> -P tests/gate/part-order.cmake
include(${TREVO_SOURCE_DIR}/cmake/PartOrder.cmake)

set(top "${WORK_DIR}/part-order")
file(REMOVE_RECURSE "${top}")
function(put path)
  file(WRITE "${top}/${path}" "${ARGN}\n")
endfunction()

put(kit/base/include/kit/Text.h "#pragma once")
put(kit/base/src/Text.cpp "#include \"kit/Text.h\"\n#include <string>")
put(kit/waits/include/kit/Clock.h "#pragma once\n#include \"kit/Text.h\"")
put(kit/waits/src/ClockWatch.h "#pragma once")
put(kit/waits/src/Clock.cpp "#include \"kit/Clock.h\"\n#include \"ClockWatch.h\"")
put(kit/loop/include/kit/Loop.h "#pragma once\n#include \"kit/Clock.h\"")
# The same name in two parts: an include of it from the lower one is its own.
put(kit/base/src/Local.h "#pragma once")
put(kit/loop/src/Local.h "#pragma once")
put(kit/base/src/Other.cpp "#include \"Local.h\"")
set(parts kit/base kit/waits kit/loop)

trevo_part_order_findings(kit "${top}" "${parts}" findings)
if(findings)
  message(FATAL_ERROR "an ordered module was refused:\n${findings}")
endif()

# Two includes that run up: a source of the lowest part and a header of the middle one.
put(kit/base/src/Text.cpp "#include \"kit/Text.h\"\n  #  include <kit/Loop.h>")
put(kit/waits/include/kit/Clock.h "#pragma once\n#include \"kit/Text.h\"\n#include \"kit/Loop.h\"")
trevo_part_order_findings(kit "${top}" "${parts}" findings)
set(expected
    "kit/base/src/Text.cpp includes \"kit/Loop.h\" of the later part kit/loop"
    "kit/waits/include/kit/Clock.h includes \"kit/Loop.h\" of the later part kit/loop")
list(SORT findings)
if(NOT findings STREQUAL expected)
  list(JOIN findings "\n" got)
  list(JOIN expected "\n" want)
  message(FATAL_ERROR "findings:\n${got}\nexpected:\n${want}")
endif()

# A part that is not a folder is a finding, not a silent pass.
trevo_part_order_findings(kit "${top}" "kit/base;kit/gone" findings)
if(NOT findings STREQUAL "kit: the part kit/gone is not a folder")
  message(FATAL_ERROR "a missing part was not named: ${findings}")
endif()
message(STATUS "part order: an upward include is found, an ordered module passes")
