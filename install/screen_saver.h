// Saving a viewer for good: its copy in the places folder, and on the first
// save of a run the screen saver and the places browser made from it, the
// screen saver's registration, the desktop shortcut and the hand-over to
// the screen-saver settings.
#pragma once

#include <string>

// Set until the first save that made the screen saver and the browser;
// later saves of the same run only copy.
extern bool firstSave;

// What the saves of a run made ("what: where") and could not do ("what:
// why"), one line each, for the message that tells the user.
struct SaveNotes {
  std::string saved, failed;
};
extern SaveNotes saveNotes;

// The display name of the screen saver, the browser and the shortcut, in
// the platform's code page ("360x180° Vorit").
const char* InstallName();

// Copies source into the places folder and, when makeScreenSaver and
// firstSave hold, makes the screen saver and the browser, registers the
// screen saver and puts the shortcut on the desktop. 0, or -1 when the
// place copy could not be made; a failed copy leaves any earlier copy whole.
// What was made and what failed goes to saveNotes.
int InstallCopy(const char* source, bool makeScreenSaver);

// Writes destination as source without its last payload item: the viewer
// without its panorama. False when source carries no readable payload or
// the copy could not be written, saying why in why; an earlier destination
// then stays whole.
bool CopyWithoutLastItem(const char* source, const char* destination, std::string* why = nullptr);

// Starts the screen-saver settings in place of the viewer; returns only
// when they cannot be started, and the viewer goes on. What the saves could
// not do is shown first, in a message that also says what was saved where.
void OpenScreenSaverSettings();
