// Set-up shared by the benchmark programs: the hidden engine window for GL uploads, the working directory the
// demo's file names are relative to, and the Google Benchmark run itself.
#pragma once

// The hidden engine window with its GL context, once per process (as the GL tests create it).
void EnsureBenchWindow();
// Makes the repository root the working directory, as the demo expects; false (with the reason printed) when it
// cannot.
bool EnterSourceRoot();
// Initialises Google Benchmark with the command line, runs the selected benchmarks and shuts it down.
void RunBenchmarks(int* argc, char** argv);
