/*
 * Gives each CupsQueues a process-wide number and appends it to the base names of the queues it
 * adds on the shared print server. It records each name it adds and deletes them all when
 * destroyed.
 */
#include "support/CupsQueues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "spooler/CupsAdmin.h"
#include "support/SharedCupsd.h"

namespace support {

namespace {

std::atomic<int> g_iLastNumber{0};

}  // namespace

// An atomic pre-increment gives objects built on different threads distinct numbers, starting at
// 1.
CupsQueues::CupsQueues() : m_iNumber(++g_iLastNumber) {}

CupsQueues::~CupsQueues() {
    // With no server fetched, Add never succeeded, so there is nothing to delete.
    if (!m_cupsd) return;
    for (const std::string& name : m_names) {
        std::string error;
        static_cast<void>(spooler::DeleteQueue(name, error));  // or the test removed it
    }
}

TestCupsd* CupsQueues::Server() {
    if (!m_cupsd) m_cupsd = SharedCupsd();
    return m_cupsd;
}

std::string CupsQueues::Name(const std::string& strBase) const {
    return strBase + "-" + std::to_string(m_iNumber);
}

std::string CupsQueues::Add(const std::string& strBase, const std::string& strDeviceUri) {
    TestCupsd* cupsd = Server();
    if (!cupsd) {
        ADD_FAILURE() << "no print server for the queue " << strBase;
        return {};
    }
    const std::string name = Name(strBase);
    if (!cupsd->AddQueue(name, strDeviceUri)) {
        ADD_FAILURE() << "the print server refused the queue " << name << "\n" << cupsd->ErrorLog();
        return {};
    }
    // Adding the same base again keeps a single entry, so the destructor deletes that queue once.
    if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) m_names.push_back(name);
    return name;
}

}  // namespace support
