// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class View360;

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunPhotoBench(int argc, char** argv);

// Shared by the benchmarks.
// A detailed, colourful sphere of width x height pixels, red-green-blue.
std::vector<uint8_t> MakePicture(int width, int height);
bool WriteJpeg(const std::vector<uint8_t>& rgb, int width, int height,
               const std::filesystem::path& path);
// A shell command's wall-clock time in seconds, run quietly; -1 when it fails.
double Timed(const std::string& command);
std::string Quoted(const std::filesystem::path& path);
// vorit-pack beside the running benchmark.
std::string PackPath();
double Median(std::vector<double> values);
// A viewer of 1024 x 768 in a window of its own, its rendering context ready.
bool OpenViewer(View360* view);
