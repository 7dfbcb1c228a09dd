// Fuzz entry for the script-state reader. The input is one byte of mode flags,
// one byte placing the split, and the payload: the payload is cut in two at the
// split and each part is wrapped as a record followed by a good checkpoint, so
// the reader always gets past the checksums to the records themselves. The two
// records are loaded into a compiled scene script and the root script the way
// the script tool loads a state file (checked whole, then stored), and the
// scripts then run for a few ticks.
#include <cstdint>
#include <string>
#include <utility>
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

// The save stream of `parts`: a valid header, then each part followed by the
// checkpoint over it.
std::vector<uint8_t> streamOf(const std::vector<std::pair<const uint8_t*, size_t>>& parts) {
    HoSaveStream writer;
    if (!writer.openForWriting("/tmp/lumindra_script_state_fuzz.sav", 96, 0)) return {};
    for (const auto& [bytes, size] : parts) {
        if (!writer.serializeBytes(const_cast<uint8_t*>(bytes), int32_t(size)) ||
            !writer.checkpoint()) {
            return {};
        }
    }
    return writer.buffer();  // never closed: nothing reaches the disk
}

// Each record and its checkpoint, in the stream's reading mode.
bool loadRecords(const std::vector<HoScript*>& records, HoSaveStream* stream) {
    for (HoScript* script : records) {
        if (!loadScriptState(script, stream) || !stream->checkpoint()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    if (size < 2 || size > (1u << 20)) return 0;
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

    const uint8_t* payload = data + 2;
    const size_t payloadSize = size - 2;
    const size_t split = payloadSize * data[1] / 255;
    HoSaveStream stream;
    const std::vector<HoScript*> records = {scene->script, world.rootScene()->script};
    if (stream.openForReadingBytes(streamOf({{payload, split},
                                             {payload + split, payloadSize - split}})) ==
        HoSaveStream::kOpened) {
        stream.setNoResolve((data[0] & 2) != 0);
        stream.setReading(false);
        const bool whole = loadRecords(records, &stream) && stream.remaining() == 0 &&
                           stream.seek(HoSaveStream::kHeaderSize);
        // Flag 1 only checks the records, storing nothing.
        stream.setReading(true);
        if (whole && (data[0] & 1) == 0) loadRecords(records, &stream);
    }
    for (int tick = 0; tick < 2; ++tick) world.stepScripts(scripts);
    KSystem::clearLogCapture();
    return 0;
}
