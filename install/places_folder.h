// The places folder "voritler" in the system directory, where saved viewers
// are collected, and a viewer's copy in it.
#pragma once

// Fills system with the system directory, makes the places folder and puts
// the path of source's copy in the places folder (source's file name, the
// part after its last '/', '\\' or ':') into destination. False, with
// destination empty, when there is no system directory or the path would
// not fit.
bool PlacesPath(const char* source, char system[260], char destination[260]);

// Whether a copy of the running executable (modulePath) is in the places
// folder. Makes the places folder on the way.
bool IsInPlaces();
