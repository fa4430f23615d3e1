/*
 * Keeps one print server for the whole test program: a global environment makes a temporary root
 * before the tests and drops the server, then the root, after them. PrintServer starts the server
 * in that root on its first call and hands out the same one after that.
 */
#include "PrintServer.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/TempRoot.h"

namespace deviceroads {

namespace {

class PrintServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { s_root = std::make_unique<support::TempRoot>(); }
    void TearDown() override {
        // The server is dropped before the root it was started in.
        s_cupsd.reset();
        s_root.reset();
    }

    static inline std::unique_ptr<support::TempRoot> s_root;
    static inline std::unique_ptr<support::TestCupsd> s_cupsd;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrintServerEnvironment);

}  // namespace

support::TestCupsd* PrintServer() {
    using E = PrintServerEnvironment;
    if (!E::s_root || !support::TestCupsd::Available()) return nullptr;
    if (!E::s_cupsd) {
        auto cupsd = std::make_unique<support::TestCupsd>(E::s_root->path());
        if (!cupsd->Start()) {
            ADD_FAILURE() << "the print server did not start\n" << cupsd->ErrorLog();
            return nullptr;
        }
        E::s_cupsd = std::move(cupsd);
    }
    return E::s_cupsd.get();
}

}  // namespace deviceroads
