// Shared by the fuzz targets: the engine reads its inputs from files, so each input is written to a file in a
// private scratch directory (in memory where the system has /dev/shm) and handed to the engine by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Path of `name` inside this process's scratch directory (created on first use).
std::string FuzzPath(const char* name);
// Writes the bytes to FuzzPath(name) and returns that path.
std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size);
