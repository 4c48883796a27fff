#include "terminal/GridPictures.h"

#include <QString>

QPixmap GridPicture(const char* Name) { return QPixmap(QStringLiteral(":/terminal/") + QString::fromLatin1(Name)); }
