// The pictures the grids show, looked up by name among the program's own
// artwork.
#pragma once

#include <QPixmap>

QPixmap GridPicture(const char* Name);
