// The script commands of the hint engine: engine_request_hint,
// engine_request_hint_glitter and get_hint_offset.
#pragma once

class HoScriptRuntime;

// Installs their handlers; false when one was refused.
[[nodiscard]] bool installHintCommands(HoScriptRuntime* runtime);
