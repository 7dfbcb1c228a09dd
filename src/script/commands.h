// The handlers of the control, data, text and task commands, for the command
// table in command_table.h. Each receives its statement's raw operands and
// evaluates them itself; `count` is at least the command's minimum operand count.
#pragma once

#include "script/script.h"

#define HO_COMMAND(name) void name(HoScript* script, HoValue* operands, int32_t count)

// Control (commands_control.cpp).
HO_COMMAND(commandIf);
HO_COMMAND(commandElse);
HO_COMMAND(commandFor);
HO_COMMAND(commandForEach);
HO_COMMAND(commandBreak);
HO_COMMAND(commandCall);
HO_COMMAND(commandAfter);
HO_COMMAND(commandCallFx);
HO_COMMAND(commandSignal);
HO_COMMAND(commandAbort);
HO_COMMAND(commandDisable);
HO_COMMAND(commandEnable);
HO_COMMAND(commandComplete);
HO_COMMAND(commandIgnore);

// Numbers (commands_data.cpp).
HO_COMMAND(commandSet);
HO_COMMAND(commandAdd);
HO_COMMAND(commandSub);
HO_COMMAND(commandMul);
HO_COMMAND(commandDiv);
HO_COMMAND(commandIdiv);
HO_COMMAND(commandImod);
HO_COMMAND(commandSqrt);
HO_COMMAND(commandPow);
HO_COMMAND(commandSin);
HO_COMMAND(commandCos);
HO_COMMAND(commandGetAngle);
HO_COMMAND(commandGetDistance);
HO_COMMAND(commandSetRandom);
HO_COMMAND(commandSetNumber);
HO_COMMAND(commandRound);
HO_COMMAND(commandGetType);

// Texts, arrays, output and localization (commands_data.cpp).
HO_COMMAND(commandSetStr);
HO_COMMAND(commandStrCmp);
HO_COMMAND(commandGetChar);
HO_COMMAND(commandSetChar);
HO_COMMAND(commandClear);
HO_COMMAND(commandPrint);
HO_COMMAND(commandError);
HO_COMMAND(commandHasLocalText);
HO_COMMAND(commandGetLocalText);
HO_COMMAND(commandSetLocalText);

#undef HO_COMMAND
