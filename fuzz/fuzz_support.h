// Start-up shared by the fuzz entries: the system services, once, with a data
// path where no content lives.
#pragma once

#include "engine/ksystem.h"

inline void startFuzzServices() {
    static bool started = false;
    if (started) return;
    KSystem::StartOptions options;
    options.dataPath = "/nonexistent-fuzz-data-path";
    options.changeDirectory = false;
    KSystem::initialize(options);
    started = true;
}
