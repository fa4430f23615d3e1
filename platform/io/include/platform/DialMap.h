// The dial map of the process: where code that dials a configured host and port connects
// instead. A test sets it in its own process to point code that dials fixed ports (the host
// protocol driver's 30031 and 30051) at its simulators; nothing else sets it, so a program
// dials what its configuration names. The text is the map's entries separated by ';' or ',':
// "127.0.0.1:30031=127.0.0.1:40123;hosta:30051=127.0.0.1:40124".
#pragma once

#include <string>

namespace platform {

// Sets the process's map ("" for none).
void SetDialMap(std::string map);
// The process's map, "" when none is set.
std::string DialMap();

}  // namespace platform
