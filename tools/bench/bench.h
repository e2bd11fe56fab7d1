// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunPlatformsBench(int argc, char** argv);

// The benchmark panorama: 22 textures of 2048 x 2048 in the 26-tile layout.
constexpr int kEdge = 2048;
constexpr int kTextures = 22;

using Bytes = std::vector<uint8_t>;

double Milliseconds(std::chrono::steady_clock::time_point since);
double Median(std::vector<double> values);
bool WriteFile(const std::string& path, const Bytes& bytes);
// The folder of the running vorit-bench (build/tools).
std::string ToolsDirectory();
// Writes the benchmark's tile JPEGs into folder; returns their paths, each
// after a space, or an empty text on failure. tiles and totalBytes, when
// given, receive the JPEG bytes and their sum.
std::string WriteBenchTiles(const std::string& folder, std::vector<Bytes>* tiles,
                            size_t* totalBytes);
// Packs the tiles into item (with more vorit-pack panorama options) and
// builds a copy of viewer carrying it.
bool PackBenchViewer(const std::string& tileList, const std::string& item,
                     const std::string& options, const std::string& viewer,
                     const std::string& out);
