// The user's xscreensaver settings (~/.xscreensaver): the viewer's screen
// saver added to its program list and selected as the one program shown.
#pragma once

#include <string>

namespace plat {

// The program entry's command for a screen saver at path, quoted for the
// shell xscreensaver runs it with; empty when the path holds characters
// that cannot stand in the settings file (quote, backslash, control).
std::string ScreenSaverCommand(const char* path);

// Adds the entry (an OpenGL program with its display name) to the
// "programs:" resource of text, unless an entry with that command is there
// already, and selects it: "mode: one" and "selected:" its index. Every
// other line stays as it is. False, with edited untouched, when text holds
// a line that is neither a comment nor a resource.
bool SelectScreenSaverProgram(const std::string& text, const std::string& displayName,
                              const std::string& command, std::string* edited);

// Edits the settings file at settingsPath as above, through a temporary
// file renamed over it that keeps its permissions. Only an existing,
// writable, readable file is changed; anything else leaves the file as it
// was and is said in problem (a line ending in a line break).
void RegisterWithXScreenSaver(const char* settingsPath, const char* displayName,
                              const char* screenSaverPath, std::string* problem);

}  // namespace plat
