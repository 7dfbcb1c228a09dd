// The scene layer's built-ins: its handlers install over the commands the script
// core leaves to it, and its hook names are the hook names scripts use.
#include <gtest/gtest.h>

#include <string_view>

#include "scene/element_commands.h"
#include "scene/flow_commands.h"
#include "scene/pointer_commands.h"
#include "scene/task_check.h"
#include "scene/scene_builtins.h"
#include "script/builtins.h"
#include "script/compiler.h"
#include "script/startup_names.h"
#include "script/symbol.h"

namespace {

// Before each test the runtime is bound to the host and the core built-ins, their bound variables
// and the game built-ins are registered, in that order, ahead of any scene install.
class SceneBuiltinsTest : public ::testing::Test {
protected:
    SceneBuiltinsTest() : runtime(&host) {
        registerBuiltins(&runtime);
        bindBuiltinVariables(&runtime);
        registerGameBuiltins(&runtime);
    }

    HoScriptHost host;
    HoScriptRuntime runtime;
};

TEST_F(SceneBuiltinsTest, EveryInstallOfTheLayerSucceeds) {
    const struct {
        const char* what;
        bool (*install)(HoScriptRuntime*);
    } installs[] = {
        {"element commands", installElementCommands},
        {"flow commands", installFlowCommands},
        {"pointer commands", installPointerCommands},
    };
    // Each install reports success on a runtime that already has the core and game built-ins.
    for (const auto& entry : installs) EXPECT_TRUE(entry.install(&runtime)) << entry.what;

    // The tick, time and initializing values are passed by address and are expected to stay where
    // they are.
    HoValue tick = numberValue(7), time = numberValue(0.07f), initializing = numberValue(1);
    // The scene install binds Tick and Initializing to these very objects, so the lookups below
    // compare addresses, not values. It also installs the scene task check.
    ASSERT_TRUE(installSceneBuiltins(&runtime, {&tick, &time, &initializing}));
    EXPECT_EQ(runtime.checkTask, checkSceneTask);
    HoScript* global = runtime.globalScript.get();
    // Looks up a plain global variable without creating it; the result is null when the variable
    // does not exist.
    const auto variable = [global](const char* name) {
        return findVariable(global, HO_KIND_PLAIN, intern(name), nullptr, nullptr, false);
    };
    EXPECT_EQ(variable("Tick"), &tick);
    EXPECT_EQ(variable("Initializing"), &initializing);
    ASSERT_NE(variable("engine_speed"), nullptr);
    // engine_speed starts at 1, and Taken_object starts with no value.
    EXPECT_EQ(variable("engine_speed")->number, 1.0f);
    ASSERT_NE(variable("Taken_object"), nullptr);
    EXPECT_EQ(variable("Taken_object")->type, HoValueType::none);
}

TEST(SceneHooks, AreHookNamesOfTheStartupTable) {
    // Every scene hook from 0 up to kSceneHookCount has an "on_" name that is also a symbol of the
    // startup table.
    for (int hook = 0; hook < kSceneHookCount; ++hook) {
        const char* name = sceneHookName(HoSceneHook(hook));
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::string_view(name).starts_with("on_"));
        EXPECT_TRUE(isStartupSymbol(findSymbol(name)));
    }
}

}  // namespace
