// The file commands of scripts: log files and touched files in the user folder,
// key/value files, line lists, copies into the documents folder, the shell's
// URL opener and the command processor.
//
// Every file name a script gives is relative to the folder of its command: the
// user folder (ftouch, fcreatelog, flog, fdeletelog, write_cfg, and read_cfg
// first), the game's content (read_lines, read_cfg when the user folder has no
// such file, the source of save_document_file) or the documents folder (the
// destination of save_document_file). "/" and "\" both separate folders. An
// absolute name, a name with a ".." part and an empty name are refused with a
// log line and the command does nothing, so no script reaches outside its folder.
#pragma once

#include <string>

class HoGame;
class HoScriptRuntime;

// The folders the file commands work in. An empty user folder (a tool running
// scripts alone) makes the commands that write refuse; an empty documents folder
// is asked of the system when a copy is made.
struct HoFileFolders {
    std::string user;
    std::string documents;
};

// Installs the handlers of the file commands. The folders are process-wide, like
// the game's user folder itself: the latest installation's folders serve every
// runtime. False when a handler could not be installed.
[[nodiscard]] bool installFileCommands(HoScriptRuntime* runtime, const HoFileFolders& folders);
// The same with the game's user folder (none without a game object).
[[nodiscard]] bool installFileCommands(HoScriptRuntime* runtime, const HoGame* game);

// The variable write_cfg sets in the global script: 0 after a write, -1 after a
// refused or failed one.
inline constexpr const char* kSaveResultVariable = "SaveResult";
