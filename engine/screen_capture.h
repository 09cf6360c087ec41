// Screenshots as uncompressed BMP files.
#pragma once

// Writes the screen (the desktop window's rectangle clipped to the display) to path,
// an ANSI path, replacing any file there. Returns false, leaving no file, when the
// screen is empty or the file cannot be created.
bool SaveScreenToBmp(const char *path);
