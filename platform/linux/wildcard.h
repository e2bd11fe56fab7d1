// Wildcard names as Windows matches them, for the platforms whose own
// search does not.
#pragma once

namespace plat {

// Whether name matches pattern: '*' any run of characters, '?' one, A-Z
// in either case, and a trailing ".*" that also lets a name without a dot
// through ("360*.*" finds "360_Harbour" as well as "360_Harbour.exe").
bool MatchesWildcard(const char* name, const char* pattern);

}  // namespace plat
