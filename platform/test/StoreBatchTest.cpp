/*
 * Tests StoreBatch, which queues key and value changes and writes them all with one Apply call to
 * a registry file kept under a temporary root. The fixture's SetUp seeds a device key through a
 * batch of its own. Each test then queues steps and checks three things: Apply's result code, the
 * file's raw bytes, and values read back through StoreKey. CountingRenames hooks the registry file
 * system to count renames, which shows how often the file was replaced. The reader test parses the
 * file directly with RegistryFile::Parse while batches are being written.
 */
#include "platform/StoreBatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MachineRoot.h"
#include "platform/RegistryFileSystem.h"
#include "platform/StoreKey.h"
#include "support/TempRoot.h"

using namespace platform;

namespace {

// The application key every test works under; kDevice is the key the fixture seeds below it.
const std::string kApp = "Software\\The TREVO Group\\Common TREVO API\\Applications\\TREVO VEKA";
const std::string kDevice = kApp + "\\Device 01";

// The file that holds the HKEY_LOCAL_MACHINE hive; tests compare its bytes before and after Apply.
std::filesystem::path StoreFile() {
    return RegistryDir() / "HKEY_LOCAL_MACHINE.reg";
}

// The whole file as raw bytes; if the file cannot be opened the string is empty, which the
// half-way test rules out before it compares.
std::string FileBytes() {
    std::ifstream in(StoreFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens a fresh StoreKey on each call, so it reads what the store holds now. It returns nullopt
// when either the key or the string value cannot be read, which lets tests check absence with !.
std::optional<std::string> Text(const std::string& path, const char* name) {
    StoreKey key;
    std::string value;
    if (key.Open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS ||
        key.GetString(name, value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool KeyExists(const std::string& path) {
    StoreKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
}

// Counts the file replacements the store makes.
class CountingRenames : public RegistryFileSystem {
public:
    // Installs itself as the registry file system for exactly its own lifetime and removes itself
    // in the destructor. Copies are deleted so that only one object ever does that removal.
    CountingRenames() { SetRegistryFileSystem(this); }
    ~CountingRenames() override { SetRegistryFileSystem(nullptr); }
    CountingRenames(const CountingRenames&) = delete;
    CountingRenames& operator=(const CountingRenames&) = delete;

    int renames = 0;

protected:
    // Only calls named "rename" are counted, each one a replacement of the file.
    void OnCall(std::string_view call) override {
        if (call == "rename") ++renames;
    }
};

class StoreBatchTest : public support::TempRootTest {
protected:
    // Seeds Port, Enabled and the subkeys Inner and Deeper under the device key.
    // StepsAndTheirResults calls this again before each case, so each case finds these records in
    // place.
    void SetUp() override {
        StoreBatch seed;
        seed.CreateKey(kDevice);
        seed.SetString(kDevice, "Port", "COM1");
        seed.SetDword(kDevice, "Enabled", 1);
        seed.CreateKey(kDevice + "\\Inner\\Deeper");
        ASSERT_EQ(seed.Apply(), ERROR_SUCCESS);
    }
};

}  // namespace

TEST_F(StoreBatchTest, StepsAndTheirResults) {
    // Each case has a label, the steps it adds, the result Apply must give, and a check that runs
    // after Apply.
    const struct {
        const char* what;
        std::function<void(StoreBatch&)> add;
        LONG result;
        std::function<bool()> holds;
    } cases[] = {
        {"a value in a key made by the same batch",
         [](StoreBatch& b) {
             // The trailing separator and the lower-case name still reach the key made one step
             // earlier. This shows that steps run in order against the batch's own changes and
             // that key names match regardless of case.
             b.CreateKey(kApp + "\\Device 02\\");
             b.SetString(kApp + "\\device 02", "Port", "LPT1");
         },
         ERROR_SUCCESS, [] { return Text(kApp + "\\Device 02", "Port") == "LPT1"; }},
        {"a key tree goes whole, then is made anew",
         [](StoreBatch& b) {
             // Once the tree is deleted and the key made anew, it has neither the old Port value
             // nor the Inner subkey.
             b.DeleteKeyTree(kDevice);
             b.CreateKey(kDevice);
             b.SetString(kDevice, "Alias", "x");
         },
         ERROR_SUCCESS,
         [] {
             return !KeyExists(kDevice + "\\Inner") && !Text(kDevice, "Port") &&
                    Text(kDevice, "Alias") == "x";
         }},
        {"deleting what is not there changes nothing",
         [](StoreBatch& b) {
             // Deleting keys and values that are missing still succeeds; only the last step
             // removes something.
             b.DeleteKeyTree(kApp + "\\Nowhere\\Else");
             b.DeleteValue(kDevice, "Missing");
             b.DeleteValue(kApp + "\\Nowhere", "Missing");
             b.DeleteValue(kDevice, "Port");
         },
         ERROR_SUCCESS, [] { return !Text(kDevice, "Port") && KeyExists(kDevice + "\\Inner"); }},
        {"a value of a key that is not there",
         [](StoreBatch& b) { b.SetDword(kApp + "\\No", "N", 1); }, ERROR_FILE_NOT_FOUND,
         [] { return !KeyExists(kApp + "\\No"); }},
        {"a bad key name", [](StoreBatch& b) { b.CreateKey(kApp + "\\\\Twice"); },
         ERROR_INVALID_PARAMETER, [] { return true; }},
        {"a bad value name", [](StoreBatch& b) { b.SetString(kDevice, std::string("a\nb"), "x"); },
         ERROR_INVALID_PARAMETER, [] { return true; }},
        {"a list with an empty string",
         [](StoreBatch& b) {
             // A list with an empty entry is refused when Apply runs, not when the step is queued.
             b.SetMultiString(kDevice, "List", {"a", ""});
         },
         ERROR_INVALID_PARAMETER, [] { return true; }},
        {"a value larger than the store allows",
         [](StoreBatch& b) {
             // One byte over kMaxValueSize is enough to be refused.
             b.SetBinary(kDevice, "Big", std::vector<std::uint8_t>(kMaxValueSize + 1));
         },
         ERROR_INVALID_PARAMETER, [] { return true; }},
        {"the hive's root", [](StoreBatch& b) { b.DeleteKeyTree("\\"); }, ERROR_INVALID_PARAMETER,
         [] { return KeyExists(kDevice); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // the same records for each case
        StoreBatch batch;
        c.add(batch);
        // The bytes are taken after the steps are queued, so this also shows that queuing writes
        // nothing. For the failing cases the file must stay byte for byte the same.
        const std::string before = FileBytes();
        EXPECT_EQ(batch.Apply(), c.result);
        if (c.result != ERROR_SUCCESS) {
            EXPECT_EQ(FileBytes(), before);
        }
        EXPECT_TRUE(c.holds());
    }
}

TEST_F(StoreBatchTest, AFailureHalfWayOrAReadOnlyStoreWritesNothing) {
    StoreBatch batch;
    // The first three steps would succeed on their own; the fourth fails, and the fifth is never
    // reached.
    batch.DeleteKeyTree(kDevice + "\\Inner");
    batch.SetString(kDevice, "Port", "COM2");
    batch.CreateKey(kApp + "\\Device 02");
    batch.SetDword(kApp + "\\Device 03", "Enabled", 0);  // no such key: fails here
    batch.SetDword(kDevice, "Enabled", 0);
    const std::string before = FileBytes();
    ASSERT_FALSE(before.empty());
    {
        // Scoped so the hook is removed before the reads below.
        CountingRenames fs;
        EXPECT_EQ(batch.Apply(), ERROR_FILE_NOT_FOUND);
        // No rename means the failed batch never replaced the file.
        EXPECT_EQ(fs.renames, 0);
    }
    EXPECT_EQ(FileBytes(), before);
    // Nor does the process's own copy keep the steps that went before the failure.
    EXPECT_EQ(Text(kDevice, "Port"), "COM1");
    EXPECT_TRUE(KeyExists(kDevice + "\\Inner\\Deeper"));

    StoreBatch good;
    good.SetString(kDevice, "Port", "COM2");
    good.DeleteKeyTree(kDevice + "\\Inner");
    // With owner and group both read-only, Apply gets ERROR_ACCESS_DENIED and the file stays
    // unchanged. Once owner write is restored, the same batch object applies, so a refused Apply
    // leaves the batch usable.
    std::filesystem::permissions(
        StoreFile(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(good.Apply(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(FileBytes(), before);
    std::filesystem::permissions(StoreFile(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(good.Apply(), ERROR_SUCCESS);
    EXPECT_EQ(Text(kDevice, "Port"), "COM2");
}

TEST_F(StoreBatchTest, ManyStepsAreOneRewriteAndAnUnchangedBatchNone) {
    StoreBatch batch;
    // Twenty devices numbered 10 to 29 make sixty steps; i = 19 gives "Device 29" with "Printer
    // 19", as checked at the end.
    for (int i = 0; i < 20; ++i) {
        const std::string key = kApp + "\\Device " + std::to_string(10 + i);
        batch.CreateKey(key);
        batch.SetString(key, "Device Name", "Printer " + std::to_string(i));
        batch.SetDword(key, "Enabled", 1);
    }
    CountingRenames fs;
    ASSERT_EQ(batch.Apply(), ERROR_SUCCESS);
    // Sixty steps, yet only one replacement of the file.
    EXPECT_EQ(fs.renames, 1);
    // Applying the same batch again changes no record, and the test requires that this makes no
    // rename at all.
    ASSERT_EQ(batch.Apply(), ERROR_SUCCESS);
    EXPECT_EQ(fs.renames, 1);
    EXPECT_EQ(Text(kApp + "\\Device 29", "Device Name"), "Printer 19");
}

// Another reader of the file, during batches, finds each batch whole or not at all.
TEST_F(StoreBatchTest, AReaderSeesAllOfABatchOrNoneOfIt) {
    constexpr int kBatches = 40;
    constexpr int kValues = 8;
    std::atomic<bool> done{false};
    // Each batch n sets all kValues values to n, so a file holding a whole batch has equal values.
    std::thread writer([&] {
        for (int n = 1; n <= kBatches; ++n) {
            StoreBatch batch;
            for (int v = 0; v < kValues; ++v)
                batch.SetDword(kDevice, "Value " + std::to_string(v),
                               static_cast<std::uint32_t>(n));
            EXPECT_EQ(batch.Apply(), ERROR_SUCCESS);
        }
        done = true;
    });
    int reads = 0;
    int mixed = 0;
    // Bounded: the writer ends after kBatches, and the last read comes after it.
    for (bool last = false; !last;) {
        // done is read before the file, so the last pass reads the file after the writer's final
        // Apply.
        last = done.load();
        const std::string text = FileBytes();
        RegistryKey tree;
        std::string error;
        // A failure here still lets the writer be joined below.
        if (!RegistryFile::Parse(
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                "HKEY_LOCAL_MACHINE", tree, error)) {
            ADD_FAILURE() << error;
            break;
        }
        // Walks down one name at a time; once a name is missing, key stays null through the
        // remaining names.
        const RegistryKey* key = &tree;
        for (const char* name : {"Software", "The TREVO Group", "Common TREVO API", "Applications",
                                 "TREVO VEKA", "Device 01"})
            key = key ? key->FindSubkey(name) : nullptr;
        if (!key) {
            ADD_FAILURE() << "the device's key is missing";
            break;
        }
        // A missing value is recorded as empty data, so it differs from any value that was
        // written.
        std::vector<std::vector<std::uint8_t>> seen;
        for (int v = 0; v < kValues; ++v) {
            const RegistryValue* value = key->FindValue("Value " + std::to_string(v));
            seen.push_back(value ? value->data : std::vector<std::uint8_t>{});
        }
        // Any value that differs from the first means the reader saw part of one batch and part of
        // another.
        for (const auto& data : seen) mixed += data != seen.front() ? 1 : 0;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "over " << reads << " reads";
    std::uint32_t last = 0;
    StoreKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kDevice), ERROR_SUCCESS);
    ASSERT_EQ(key.GetDword("Value 7", last), ERROR_SUCCESS);
    // The last batch is n = kBatches, so Value 7 must hold 40.
    EXPECT_EQ(last, static_cast<std::uint32_t>(kBatches));
}
