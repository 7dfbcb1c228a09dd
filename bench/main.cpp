// Entry of the benchmark program: starts the system services and runs every
// registered benchmark.
#include <benchmark/benchmark.h>

#include "engine/ksystem.h"
#include "engine/platform/system.h"

int main(int argc, char** argv) {
    KSystem::StartOptions options;
    options.dataPath = platform::currentDirectory();
    options.changeDirectory = false;
    KSystem::initialize(options);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
