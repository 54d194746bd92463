// Where a program that is not started from the project's root finds the engine's shaders.
#pragma once

// Points g_ShaderDirectory at the first of these directories that holds the engine's shaders: "shaders/" beside
// the executable, "../share/tarn/shaders/" from the executable's directory (an installed program), then
// `fallback` (a directory fixed when the program was built; may be null). False, g_ShaderDirectory unchanged,
// when none holds them.
bool FindEngineShaders(const char* fallback);
