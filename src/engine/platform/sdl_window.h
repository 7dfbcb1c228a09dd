// The window backend over SDL2: a real window with an OpenGL context, display
// modes, keyboard and mouse, system cursors and the error box.
#pragma once

#include "engine/kwindow.h"

// The backend table. The window's GL context is current on the thread that
// created it. SDL's video subsystem starts with the first window or display
// query and stays started until the process ends.
const KWindowBackend& sdlWindowBackend();

// Whether a display is reachable: SDL's video starts with a driver that shows
// windows (not one of SDL's invisible fallbacks, unless SDL_VIDEODRIVER names it).
bool sdlDisplayAvailable();
