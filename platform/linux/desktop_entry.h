// The desktop shortcut on Linux: a launcher in the XDG desktop folder with
// the viewer's icon beside its target.
#pragma once

#include <string>

namespace plat {

// The launcher's text: an application entry named name that starts target
// in workingFolder and shows icon. Values are escaped as desktop entries
// want them (a quoted Exec argument, "%" doubled).
std::string DesktopEntryText(const char* name, const char* target, const char* workingFolder,
                             const std::string& icon);

}  // namespace plat
