// A print-queue device saved by the wizard's finish prints every host message on its queue
// of the test's print server, after a reset and after a second one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceRoad.h"
#include "PrintServer.h"
#include "WizardSave.h"
#include "support/TestCupsd.h"

namespace deviceroads {
namespace {

constexpr int kMessages = 4;  // per reset

class QueueRoad : public DeviceRoad {};

TEST_F(QueueRoad, AQueueDeviceSavedByTheWizardPrintsEachMessage) {
    if (!support::TestCupsd::Available()) GTEST_SKIP() << "needs root and cupsd";
    support::TestCupsd* cupsd = PrintServer();
    ASSERT_NE(cupsd, nullptr);
    ASSERT_TRUE(cupsd->AddQueue("ROADQ"));
    std::vector<std::string> boxes;
    ASSERT_EQ(AddQueueDeviceThroughWizard("Reports", "ROADQ", boxes), kDevice)
        << ::testing::PrintToString(boxes);
    ASSERT_TRUE(Start());
    const int number = SendAroundAReset(kMessages);
    // One job per message, in order, each the message's text.
    const auto jobs = cupsd->WaitJobsCompleted("ROADQ", static_cast<std::size_t>(number));
    ASSERT_TRUE(jobs) << cupsd->ErrorLog();
    for (int n = 1; n <= number; ++n) {
        const std::string document = cupsd->JobDocument((*jobs)[n - 1]).value_or("");
        EXPECT_NE(document.find("MSG " + std::to_string(n) + " END"), std::string::npos)
            << document;
    }
}

}  // namespace
}  // namespace deviceroads
