// Fuzz entry for the script compiler: the input is compiled as a scene script
// (parsed, declared, checked) in a world of its own.
#include <cstdint>
#include <string>

#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    HoWorld world;
    world.initializeScripts();
    HoScriptRuntime* runtime = world.runtime();
    runtime->scriptFolders = {"/nonexistent-fuzz-scripts"};
    HoScene* scene = world.addScene(intern("fuzzed"));
    HoScriptSource* source =
        runtime->addSource(intern("fuzzed"), std::string(reinterpret_cast<const char*>(data), size));
    compileSceneScript(scene->script, source);
    checkScript(scene->script);
    KSystem::clearLogCapture();
    return 0;
}
