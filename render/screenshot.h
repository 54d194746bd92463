// Frame capture for tools and scripted runs: the pixels of the frame just drawn (the back buffer, before the
// swap) read back from GL and written as an 8-bit RGB PNG file.
#pragma once

#include <vector>

// The window's back buffer (g_Window's size) as tightly packed 8-bit RGB rows, bottom row first (GL's order).
std::vector<unsigned char> ReadFramePixels();
// Writes RGB rows given bottom row first as an 8-bit RGB PNG, top row first. False when the file cannot be
// written.
bool WriteRgbPng(const char* path, int width, int height, const unsigned char* pixels);
// ReadFramePixels written to path with WriteRgbPng. GL errors are drained as everywhere else.
bool SaveFramePng(const char* path);
