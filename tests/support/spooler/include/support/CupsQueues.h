// The print queues of one test on the program's print server (SharedCupsd): each one's name
// is a base name the test gives with a number no other CupsQueues of the program has
// ("Reports" -> "Reports-7"), and every queue made goes, with its jobs, when the object goes.
// So the queues a test lists, and the jobs it reads back, are its own, whatever ran before.
#pragma once

#include <string>
#include <vector>

#include "support/TestCupsd.h"

namespace support {

class CupsQueues {
public:
    CupsQueues();
    ~CupsQueues();
    CupsQueues(const CupsQueues&) = delete;
    CupsQueues& operator=(const CupsQueues&) = delete;

    // The program's server, started at the first use; null as SharedCupsd() says.
    TestCupsd* Server();
    // This object's name for the queue `strBase`.
    std::string Name(const std::string& strBase) const;
    // Adds the queue Name(strBase), printing to the server's OutputFile of that name or to the
    // device URI given; its name, or "" (a failure recorded) when the server is not there or
    // refuses it. A queue the test removes may be added again under the same base.
    std::string Add(const std::string& strBase, const std::string& strDeviceUri = "");

private:
    int m_iNumber;
    TestCupsd* m_cupsd = nullptr;
    std::vector<std::string> m_names;
};

}  // namespace support
