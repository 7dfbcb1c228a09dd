// The per-task check: what one enabled task offers the pointer (and, later, the
// hint engine) in a logic step.
#pragma once

class HoScript;
class HoScriptRuntime;
class HoTask;

// The check the script update gives every task and sub-task of a scene's task
// and action declarations, with that task current. By the runtime's mode it
// marks the task's element as a pointer target (collect mode), runs the task
// whose target fired and keeps its hover state (neither mode), or offers the
// task to the hint engine (hint mode).
void checkSceneTask(HoScript* script, HoTask* task);

// Makes checkSceneTask the runtime's per-task check.
void installTaskCheck(HoScriptRuntime* runtime);
