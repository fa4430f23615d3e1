// Host messages along the whole road (host simulator, QUILSP, host control, veka, an
// interface queue device writing records to a queue file of its own, the acknowledgement
// back), one outstanding per device: one device (goal: 3,000 a second) against a loopback
// TCP round trip of the same bytes, and sixteen devices on sixteen routes at once against
// sixteen times one (goal: 0.8), in the same run. The program's start comes first.
#include "bench/Ratio.h"
#include "bench/RoadBench.h"

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    const bench::OwnMachineRoot root("trevo-queueroad-");
    return bench::RunOneAndSixteen(bench::DeviceKind::InterfaceQueue, "interface queue");
}
