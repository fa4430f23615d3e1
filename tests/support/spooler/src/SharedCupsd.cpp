/*
 * Starts one TestCupsd lazily in a freshly made, randomly named temporary folder and keeps it in
 * the static members of a gtest Environment. The Environment's TearDown stops the server and
 * deletes the folder. It also clears the failure flag, so the next repetition can start the server
 * again. A failed start is remembered, and later calls in the same repetition fail at once instead
 * of retrying.
 */
#include "support/SharedCupsd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

namespace support {

namespace fs = std::filesystem;

namespace {

// A new folder below the temporary one, or an empty path.
fs::path NewFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    // When the system reports no temporary folder, /tmp is used.
    if (ec) base = "/tmp";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "trevo-cups-%016llx",
                      static_cast<unsigned long long>(random()));
        // create_directory returns false when the name already exists, so a collision tries
        // another random name; after 100 collisions the result is an empty path.
        if (fs::create_directory(base / name, ec) && !ec) return base / name;
    }
    return {};
}

// Owns the server from its first use to the end of the tests (of each repetition).
class SharedCupsdEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // The server is reset first, so it stops before its folder is removed beneath it.
        s_cupsd.reset();
        if (!s_folder.empty()) {
            std::error_code ec;
            fs::remove_all(s_folder, ec);
        }
        s_folder.clear();
        s_bFailed = false;
    }

    static TestCupsd* Get() {
        if (s_cupsd) return s_cupsd.get();
        if (!TestCupsd::Available()) return nullptr;
        if (s_bFailed) {
            ADD_FAILURE() << "the program's print server did not start (see the first failure)";
            return nullptr;
        }
        // The flag is set before the attempt so that every early return below leaves it set; only
        // a successful start clears it.
        s_bFailed = true;
        s_folder = NewFolder();
        if (s_folder.empty()) {
            ADD_FAILURE() << "cannot make a folder for the print server";
            return nullptr;
        }
        auto cupsd = std::make_unique<TestCupsd>(s_folder);
        if (!cupsd->Start()) {
            ADD_FAILURE() << "the print server did not start\n" << cupsd->ErrorLog();
            return nullptr;
        }
        s_bFailed = false;
        s_cupsd = std::move(cupsd);
        return s_cupsd.get();
    }

private:
    static inline fs::path s_folder;
    static inline std::unique_ptr<TestCupsd> s_cupsd;
    static inline bool s_bFailed = false;
};

// Registered during static initialisation, so gtest owns the environment and calls TearDown after
// the last test.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedCupsdEnvironment);

}  // namespace

TestCupsd* SharedCupsd() {
    return SharedCupsdEnvironment::Get();
}

}  // namespace support
