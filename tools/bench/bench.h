// The benchmarks of vorit-bench; each takes the arguments after its name.
#pragma once

int RunLoadBench(int argc, char** argv);
int RunPackBench(int argc, char** argv);
