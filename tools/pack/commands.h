// The commands of vorit-pack; each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include "imaging/equirect.h"

int RunBuild(int argc, char** argv);
int RunList(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunPanorama(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunTiles(int argc, char** argv);
// panorama --equirect ... / --cube-faces ... / --repack ...: the conversion.
int RunConvert(int argc, char** argv);
// The textures of a ".360" file or a viewer's panorama as a source to
// render again, and its view area (hasArea false: the whole sphere). False
// after a one-line message when the panorama is damaged or too large.
bool LoadRepackSource(const char* path, TiledPanorama* tiled, ViewAreaRecord* area, bool* hasArea);
