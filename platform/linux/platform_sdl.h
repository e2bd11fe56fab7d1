// What the Linux platform layer offers beyond platform.h: the SDL window
// behind a plat::Window for the OpenGL layer, and the process set-up of main.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

namespace plat {

// The SDL window to render into. A foreign X window (screen-saver preview)
// is adopted on first use, as an OpenGL-capable window. nullptr on failure.
// Windows are created with the OpenGL attributes already set (double
// buffered, 8 bits per channel, no depth buffer, OpenGL 2.1 compatibility).
SDL_Window* SdlWindowOf(Window window);

// Whether a window manager runs on the display (it names its check window
// on the root window, as the desktop's conventions ask).
bool HasWindowManager();

// The viewer's icon, 0xAARRGGBB pixels row by row: the windows' icon and
// the desktop shortcut's.
constexpr int kIconSize = 32;
void IconPixels(uint32_t pixels[kIconSize * kIconSize]);

// Brings up SDL's video subsystem once; false without an X display or when
// SDL cannot start it. Creating a window without an X display ends the
// process with a message and exit code 1.
bool EnsureVideo();

// SIGTERM and SIGINT close the viewer in every state, a message box
// included; called once at start, before anything else of this layer.
void HandleTermination();

// The command line GetCommandLine returns, composed by main.
void SetProcessCommandLine(const char* commandLine);

// The X window a full-screen screen saver draws into (xscreensaver's, from
// XSCREENSAVER_WINDOW): the viewer's window is then that window, adopted.
// False when the id names no window; its later destruction closes the viewer.
bool SetScreenSaverWindow(unsigned long xid);

}  // namespace plat
