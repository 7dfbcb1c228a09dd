// A world with the root scene and a way to run small scene scripts in it,
// collecting their print lines and errors.
#pragma once

#include <string>
#include <vector>

#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/runtime.h"

class SceneWorld {
public:
    SceneWorld() {
        world.initializeScripts();
        world.setScriptOutput(collect, this);
        world.runtime()->addSource(intern("common_all"), "");
        world.runtime()->addSource(intern("common_all_post"), "");
    }

    HoScene* topScene(const char* base) {
        return world.createScene(HoSceneSetup{std::string("data/") + base, base});
    }
    HoScene* childScene(HoScene* parent, const char* base) {
        const std::string path = std::string(parent->path->name) + "/" + base;
        return world.createScene(HoSceneSetup{path, base, parent});
    }

    // Compiles `text` as the scene's script (once per scene), checks it and runs
    // its init bodies with the scene current; returns the lines printed and
    // reported.
    std::vector<std::string> run(HoScene* scene, const std::string& text) {
        lines.clear();
        HoScriptRuntime* runtime = world.runtime();
        compileSceneScript(scene->script, runtime->addSource(scene->name, text));
        checkScript(scene->script);
        runtime->sceneValue = scene->self;
        runInitBodies(scene->script);
        return lines;
    }

    // Fires the scene script's signal !name in one logic step; returns the lines
    // its handlers printed and reported.
    std::vector<std::string> fire(HoScene* scene, const char* name) {
        lines.clear();
        armSignal(findSignal(scene->script, intern(name)), 0);
        world.runtime()->sceneValue = scene->self;
        world.stepScripts({scene->script});
        return lines;
    }

    // Goes to `scene` and steps the world until it is the play scene, its
    // transition is over and the game no longer waits (at most 200 steps).
    void playScene(HoScene* scene) {
        world.flow().gotoScene(scene, nullptr, 0);
        const HoWorldFlow& flow = world.flow();
        for (int i = 0; i < 200 && (flow.playScene() != scene || flow.switchPending() ||
                                    flow.transition() != HoTransition::kIdle || flow.waiting());
             ++i) {
            world.step();
        }
    }

    HoWorld world;
    std::vector<std::string> lines;

private:
    static void collect(const std::string& line, bool, void* user) {
        static_cast<SceneWorld*>(user)->lines.push_back(line);
    }
};
