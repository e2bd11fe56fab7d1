// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class View360;

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunPlacesBench(int argc, char** argv);
int RunPlatformsBench(int argc, char** argv);

double Milliseconds(std::chrono::steady_clock::time_point since);
double Median(std::vector<double> values);
// The folder of vorit-bench, where vorit-pack stands too.
std::string ToolsDirectory();
// Decodes a JPEG into a square buffer of edge pixels, as the viewer does.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t edge);
// A viewer drawing into a 1024 x 768 window of its own; false without a display.
bool OpenViewer(View360* view);

// The benchmark panorama: 22 textures of 2048 x 2048 in the 26-tile layout.
constexpr int kEdge = 2048;
constexpr int kTextures = 22;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes the benchmark's tile JPEGs into folder; returns their paths, each
// after a space, or an empty text on failure. tiles and totalBytes, when
// given, receive the JPEG bytes and their sum.
std::string WriteBenchTiles(const std::string& folder, std::vector<std::vector<uint8_t>>* tiles,
                            size_t* totalBytes);
// Packs the tiles into item (with more vorit-pack panorama options) and
// builds a copy of viewer carrying it.
bool PackBenchViewer(const std::string& tileList, const std::string& item,
                     const std::string& options, const std::string& viewer,
                     const std::string& out);
