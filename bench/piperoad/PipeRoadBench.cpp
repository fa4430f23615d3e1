// Host messages along the whole road (host simulator, QUILSP, host control, veka, a named
// pipe device whose client reads each message at once, the acknowledgement back), one
// outstanding per device: one device against a loopback TCP round trip of the same bytes
// (goal: 0.25), and sixteen devices on sixteen routes at once against sixteen times one
// (goal: 0.8), in the same run. The program's start comes first.
#include "bench/Ratio.h"
#include "bench/RoadBench.h"

int main(int argc, char** argv) {
    bench::Initialize(argc, argv);
    const bench::OwnMachineRoot root("trevo-piperoad-");
    return bench::RunOneAndSixteen(bench::DeviceKind::NamedPipe, "named pipe");
}
