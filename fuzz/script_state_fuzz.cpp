// Fuzz entry for the script-state reader: the input (after one byte of mode
// flags) is the payload of a save stream, read as the record of a compiled scene
// script and then run for a few ticks.
#include <cstdint>
#include <string>
#include <vector>

#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "fuzz_support.h"

namespace {

const char kScript[] = R"(
fun later %a {
    print later %a
}
task door {
    do {
        print door
    }
}
init {
    set #open 0
    set #slots_3 1
    set #bag[][apple] 1
    set !alarm.note 1
}
on !alarm {
    print alarm
}
)";

// The save stream around `payload`: a valid header, then the payload bytes.
std::vector<uint8_t> streamOf(const uint8_t* payload, size_t size) {
    HoSaveStream writer;
    if (!writer.openForWriting("/tmp/lumindra_script_state_fuzz.sav", 96, 0) ||
        !writer.serializeBytes(const_cast<uint8_t*>(payload), int32_t(size))) {
        return {};
    }
    return writer.buffer();  // never closed: nothing reaches the disk
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    if (size < 1 || size > (1u << 20)) return 0;
    HoWorld world;
    world.initializeScripts();
    HoScriptRuntime* runtime = world.runtime();
    runtime->scriptFolders = {"/nonexistent-fuzz-scripts"};
    HoScene* scene = world.addScene(intern("room"));
    compileSceneScript(scene->script, runtime->addSource(intern("room"), kScript));
    checkScript(scene->script);
    runInitBodies(scene->script);
    const std::vector<HoScript*> scripts = {world.rootScene()->script, scene->script};
    startGame(runtime, scripts);

    HoSaveStream stream;
    if (stream.openForReadingBytes(streamOf(data + 1, size - 1)) == HoSaveStream::kOpened) {
        stream.setReading((data[0] & 1) == 0);
        stream.setNoResolve((data[0] & 2) != 0);
        if (loadScriptState(scene->script, &stream)) {
            loadScriptState(world.rootScene()->script, &stream);
        }
    }
    for (int tick = 0; tick < 2; ++tick) world.stepScripts(scripts);
    KSystem::clearLogCapture();
    return 0;
}
