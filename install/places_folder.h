// The places folder "voritler" in the system directory, where saved viewers
// are collected, and a viewer's copy in it.
#pragma once

#include <string>

// Fills system with the system directory, makes the places folder and puts
// the path of source's copy in the places folder (source's file name, the
// part after its last '/', '\\' or ':') into destination. False, with
// destination empty, when there is no system directory or the path would
// not fit.
// A places folder that cannot be made is no failure here (the copy into it
// fails later); why it could not be made goes to folderProblem.
bool PlacesPath(const char* source, char system[260], char destination[260],
                std::string* folderProblem = nullptr);

// Whether a copy of the running executable (modulePath) is in the places
// folder. Makes the places folder on the way.
bool IsInPlaces();

// Puts the shortcut "360x180° Vorit" to target, started in workingFolder, on
// the user's desktop, replacing one of the same name. -1 when the system's
// shortcut object cannot be made; a desktop that cannot be found or written
// gives 0 too. The shortcut's path goes to written, every failure to problem.
int CreateDesktopShortcut(const char* target, const char* workingFolder, std::string* written,
                          std::string* problem);
