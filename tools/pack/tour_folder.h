// Tours: a folder of viewers, one per panorama, each carrying the same tour
// description, named so that the viewer's link lookup finds them
// ("360_" + area + ".exe" beside the viewer that follows the link).
#pragma once

#include <string>
#include <vector>

// vorit-pack tour --viewer VIEWER --out DIR TOUR.pan PANORAMA.360...
int RunTour(int argc, char** argv);
// vorit-pack link FROM TO --spot YAW PITCH FOV [--start YAW PITCH FOV]:
// prints the tour line.
int RunLink(int argc, char** argv);

// A tour text's lines, numbered from 1 by their place; a last line break
// ends the last line rather than starting an empty one.
std::vector<std::string> TourLines(const std::string& text);

// The viewer file name for an area: what the link lookup tries first
// with a payload.
std::string ViewerNameForArea(const std::string& area);
