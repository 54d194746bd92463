// Frame capture for tools and scripted runs: the pixels of the frame just drawn (the back buffer, before the
// swap) read back from GL and written as an 8-bit RGB PNG file.
#pragma once

// Reads the window's back buffer (g_Window's size) and writes it to path, top row first. False when the file
// cannot be written; GL errors are drained as everywhere else.
bool SaveFramePng(const char* path);
