// Fuzz entry for the script compiler: the input is compiled as a scene script
// (parsed, declared, checked) in a world of its own.
#include <cstdint>
#include <string>

#include "engine/ksystem.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        KSystem::StartOptions options;
        options.dataPath = "/nonexistent-fuzz-data-path";
        options.changeDirectory = false;
        KSystem::initialize(options);
        started = true;
    }
    HoWorld world;
    world.initializeScripts(HoBuiltinBindings{});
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
