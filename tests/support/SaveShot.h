// Screenshots for looking, not asserting: when $DEXARO_SCREENSHOT_DIR is set,
// a widget or an image is written there as "<name>.png"; otherwise nothing
// happens. The widget form grabs what the widget paints (offscreen works).
#pragma once

#include <string>

class QImage;
class QWidget;

// True when a file was written.
bool SaveShot(QWidget& widget, const std::string& name);
bool SaveShot(const QImage& image, const std::string& name);
