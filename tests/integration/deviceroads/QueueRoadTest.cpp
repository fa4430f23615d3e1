// A print-queue device saved by the wizard's finish prints every host message on its queue
// of the program's print server, after a reset and after a second one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceRoad.h"
#include "WizardSave.h"
#include "support/CupsQueues.h"
#include "support/TestCupsd.h"

namespace deviceroads {
namespace {

constexpr int kMessages = 4;  // per reset

class QueueRoad : public DeviceRoad {
protected:
    support::CupsQueues queues;  // this test's, removed after veka
};

TEST_F(QueueRoad, AQueueDeviceSavedByTheWizardPrintsEachMessage) {
    if (!support::TestCupsd::Available()) GTEST_SKIP() << "needs root and cupsd";
    support::TestCupsd* cupsd = queues.Server();
    ASSERT_NE(cupsd, nullptr);
    const std::string queue = queues.Add("ROADQ");
    ASSERT_FALSE(queue.empty());
    std::vector<std::string> boxes;
    ASSERT_EQ(AddQueueDeviceThroughWizard("Reports", queue, boxes), kDevice)
        << ::testing::PrintToString(boxes);
    ASSERT_TRUE(Start());
    const int number = SendAroundAReset(kMessages);
    // One job per message, in order, each the message's text.
    const auto jobs = cupsd->WaitJobsCompleted(queue, static_cast<std::size_t>(number));
    ASSERT_TRUE(jobs) << cupsd->ErrorLog();
    for (int n = 1; n <= number; ++n) {
        const std::string document = cupsd->JobDocument((*jobs)[n - 1]).value_or("");
        EXPECT_NE(document.find("MSG " + std::to_string(n) + " END"), std::string::npos)
            << document;
    }
}

}  // namespace
}  // namespace deviceroads
