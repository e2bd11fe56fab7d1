// The commands of vorit-pack; each takes the arguments after its name and
// returns the process exit code.
#pragma once

int RunBuild(int argc, char** argv);
int RunList(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunPanorama(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunTiles(int argc, char** argv);
// panorama --equirect ... / --cube-faces ... / --repack ...: the conversion.
int RunConvert(int argc, char** argv);
