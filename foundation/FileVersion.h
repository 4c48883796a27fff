// The version of our own program files.
#pragma once

#include <string>

// For our own program files (the running program, or zqvpro, zqvtum or the
// development server in the program folder): the four parts of the build's
// version and the text "%d.%d.%d.%d" made of them. Other files carry no
// version information here: the empty text, the parts 0.
std::string GetFileVersionText(const std::string& fileName, int& major, int& minor, int& release, int& build);
