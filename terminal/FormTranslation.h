// Translating a window's texts from the language table.
//
// Every window is built in code with its controls named after their component
// names; TranslateForm walks the window's descendants in creation order and
// replaces each caption by the table's text for (section, name). A caption the
// table lacks is added with its current text, so a run collects every text a
// window shows. Texts move between Qt and the table only through the GBK pair.
#pragma once

#include <QString>

#include <string_view>

class QObject;
class QWidget;
class TSYSResources;

// The dynamic property that carries a control's tag.
inline constexpr const char* kTagProperty = "tag";

// The tag of a widget, action or other object (0 without one).
int ObjectTag(const QObject& object);
// Sets the tag.
void SetObjectTag(QObject& object, int tag);

// Translates the window title (key "Caption", unless the form's tag is 99)
// and the captions of its named descendants: label and button texts, group
// box titles, action texts, menu titles and tab texts (key: the page's name).
// Skipped: objects without a name, with tag 99, tool buttons bound to an
// action (the action is translated on its own), empty texts and "-", and any
// child window (a dialog parented to the form) with everything under it.
// Drawing of the form is frozen meanwhile. An empty section means the form's
// objectName.
void TranslateForm(TSYSResources& resources, QWidget& form, std::string_view section = {});
