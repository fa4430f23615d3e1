// A device added through the configuration wizard as an operator adds it: the device list's
// Add, the device's name and type on the first page, the first offered choice on the pages
// that need one (a print queue's queue by name), Next until the finish page, and Finish,
// which writes the device's record, its session and its route.
#pragma once

#include <string>
#include <vector>

namespace deviceroads {

// The device's key ("Device 01"), or empty when the wizard did not finish; `boxes` gets the
// texts of the message boxes the wizard showed. The route the wizard names after the device
// is made a loopback route before and after the wizard writes it.
std::string AddQueueDeviceThroughWizard(const std::string& name, const std::string& queue,
                                        std::vector<std::string>& boxes);

}  // namespace deviceroads
