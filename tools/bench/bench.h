// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
int RunSoakBench(int argc, char** argv);

// Shared by the benchmarks: whole files and the folder of vorit-bench,
// where vorit-pack lies too (the viewer is one folder up).
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ToolsDirectory();
