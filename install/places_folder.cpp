// Paths of the places folder and of a viewer's copy in it.
#include "install/places_folder.h"

#include <cstdio>

#include "app/view360.h"
#include "install/screen_saver.h"
#include "platform/system.h"

namespace {

// Keeps the start of the text after the latest separator seen, so "C:\a/b.exe" gives "b.exe", a
// bare name comes back whole and a path ending in a separator gives "". The result points into
// path.
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

}  // namespace

bool PlacesPath(const char* source, char system[260], char destination[260],
                std::string* folderProblem) {
  destination[0] = 0;
  if (!plat::GetSystemDirectory(system, 260)) return false;
  const char* separator = plat::kPathSeparator;
  char folder[260];
  const int folderLength = std::snprintf(folder, sizeof folder, "%s%svoritler", system, separator);
  // snprintf returns the full length without the terminator, so 260 or more means the folder was
  // cut; stopping here keeps MakeFolder from making a wrongly named one.
  if (folderLength < 0 || folderLength >= static_cast<int>(sizeof folder)) return false;
  std::string problem;  // an existing folder is as good; one that cannot be made shows later
  if (!plat::MakeFolder(folder, &problem) && folderProblem)
    *folderProblem = std::string(folder) + ": " + problem;
  const int length =
      std::snprintf(destination, 260, "%s%s%s", folder, separator, FileNameOf(source));
  if (length < 0 || length >= 260) {
    // A cut path would name another file, so it is wiped.
    destination[0] = 0;
    return false;
  }
  return true;
}

bool IsInPlaces() {
  char system[260], destination[260];
  // The match is by file name alone; contents are not compared.
  if (!PlacesPath(modulePath, system, destination)) return false;
  return plat::KindOfPath(destination) == plat::PathKind::kFile;
}

int CreateDesktopShortcut(const char* target, const char* workingFolder, std::string* written,
                          std::string* problem) {
  return plat::CreateDesktopShortcut(InstallName(), target, workingFolder, written, problem);
}
