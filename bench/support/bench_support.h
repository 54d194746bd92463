// Set-up shared by the benchmark programs: the working directory the demo's file names are relative to, and the
// Google Benchmark run itself. The hidden window for GL uploads is the tests' EnsureGlWindow.
#pragma once

// Makes the repository root the working directory, as the demo expects; false (with the reason printed) when it
// cannot.
bool EnterSourceRoot();
// Initialises Google Benchmark with the command line, runs the selected benchmarks and shuts it down.
void RunBenchmarks(int* argc, char** argv);
