# Warning flags shared by every target of the project.
set(TREVO_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2
    -Wimplicit-fallthrough)
# Clang checks the thread-safety annotations (platform/ThreadSafety.h); a finding fails the
# build in every clang preset (the tsan preset, with TREVO_WERROR, fails on any warning).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND TREVO_WARNINGS -Wthread-safety -Werror=thread-safety)
endif()
# g++ 12 reports uninitialised uses and overlapping copies that cannot happen, from inside the
# standard library's own code (std::regex, std::function, std::string) once inlining runs at
# -O1 and above; g++ 13 no longer does. Off for the older compilers only, so that the optimised
# builds stay silent and -Werror keeps meaning a real finding.
# At -O2 and above (the release build) it also reads a range inserted at the end of a short
# vector as copied out of its bounds (std::vector::_M_range_insert); the builds at -O1 keep
# those three checks.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TREVO_WARNINGS -Wno-maybe-uninitialized -Wno-restrict
       $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds>
       $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overread>
       $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow>)
endif()
if(TREVO_WERROR)
  list(APPEND TREVO_WARNINGS -Werror)
endif()

function(trevo_warnings target)
  target_compile_options(${target} PRIVATE ${TREVO_WARNINGS})
endfunction()
