// One whole lamp command - enumerate, open candidates, read info, send four
// reports, close - on the simulated bus, with the lamp behind N other HID
// interfaces. The simulated bus costs next to nothing, so this is the core's
// own overhead per command.
#include "hid/sim/simulated_bus.h"
#include "lamp/lamp_service.h"

#include <benchmark/benchmark.h>

namespace {

void wholeCommand(benchmark::State& state) {
    tavirel::sim::SimulatedBus bus;
    for (int i = 0; i < state.range(0); ++i) {
        bus.addDevice(
            "\\\\?\\hid#vid_046d&pid_c31c&mi_0" + std::to_string(i) + "#7&1a2b3c4d&0&0000#{4d1e55b2}", 0x046D,
            0xC31C, 0x0001, 6);
    }
    tavirel::sim::SimDevice& lamp = bus.addLamp("\\\\?\\hid#vid_0fc5&lamp#7&2b3c4d5e&0&0000#{4d1e55b2}", 4);
    tavirel::LampService service(bus);
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.run(tavirel::Operation::RedBlink, true));
        lamp.reports.clear();  // keep the recording from growing across iterations
    }
    state.counters["others"] = static_cast<double>(state.range(0));
}

BENCHMARK(wholeCommand)->Arg(0)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
