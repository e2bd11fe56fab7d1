// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class View360;

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunPlacesBench(int argc, char** argv);
int RunPhotoBench(int argc, char** argv);

double Milliseconds(std::chrono::steady_clock::time_point since);
double Median(std::vector<double> values);
// The folder of vorit-bench, where vorit-pack stands too.
std::string ToolsDirectory();
// Decodes a JPEG into a square buffer of edge pixels, as the viewer does.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t edge);
// A detailed, colourful sphere of width x height pixels, red-green-blue.
std::vector<uint8_t> MakePicture(int width, int height);
bool WriteJpeg(const std::vector<uint8_t>& rgb, int width, int height,
               const std::filesystem::path& path);
// A shell command's wall-clock time in seconds, run quietly; -1 when it fails.
double Timed(const std::string& command);
std::string Quoted(const std::filesystem::path& path);
// vorit-pack beside the running benchmark.
std::string PackPath();
// A viewer drawing into a 1024 x 768 window of its own; false without a display.
bool OpenViewer(View360* view);
