# The gate's check that only the platform layer includes the operating system's headers:
#   cmake -DTREVO_SOURCE_DIR=<top folder> -P cmake/CheckSystemHeaders.cmake
# It reads every product source (*.cpp, *.h) outside platform/, tests/, tools/, bench/ and the
# test folders of the modules, and fails naming each line that includes a system header
# (unistd.h, sys/..., netinet/..., pthread.h, dlfcn.h, ...). The C and C++ standard headers
# (<cstdio>, <ctime>, <cerrno>, ...) are not the system's.
cmake_minimum_required(VERSION 3.25)
if(NOT TREVO_SOURCE_DIR)
  message(FATAL_ERROR "TREVO_SOURCE_DIR is not set")
endif()

set(system_headers
    "(sys|netinet|arpa|linux|net|asm|bits|scsi)/[A-Za-z0-9_/]+"
    "unistd|fcntl|termios|poll|dlfcn|netdb|pthread|signal|pwd|grp|dirent|syslog|spawn|sched"
    "semaphore|ifaddrs|pty|utmp|utmpx|execinfo|ucontext|libgen|mqueue|aio|elf|link|wordexp"
    "glob|fnmatch|err|shadow|paths|resolv|ftw|fts|sysexits|langinfo|iconv|nl_types|ulimit")
list(JOIN system_headers "|" alternatives)
set(include_re "^[ \t]*#[ \t]*include[ \t]*<(${alternatives})\\.h>")

# Sources that still include a system header, each to be moved behind the platform layer.
# The device-manager client's thread waits for its wake-up and its children's ends in the
# system's own wait (an event counter and process descriptors): the platform is to offer
# that wait.
set(exceptions
    devicemanagerclient/src/ClientThread.cpp)

file(GLOB_RECURSE sources RELATIVE ${TREVO_SOURCE_DIR}
     ${TREVO_SOURCE_DIR}/*.cpp ${TREVO_SOURCE_DIR}/*.h)
set(found)
foreach(source ${sources})
  if(source MATCHES "^(platform|tests|tools|bench|build[^/]*)/" OR source MATCHES "(^|/)[a-z]*test/"
     OR source IN_LIST exceptions)
    continue()
  endif()
  file(STRINGS ${TREVO_SOURCE_DIR}/${source} lines REGEX "${include_re}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND found "${source}: ${line}")
  endforeach()
endforeach()
list(LENGTH sources count)
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "System headers outside platform/ (go through the platform layer):\n"
                      "  ${text}")
endif()
message(STATUS "${count} sources read: only platform/ includes system headers")
