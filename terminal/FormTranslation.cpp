#include "terminal/FormTranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <string>

#include "foundation/GbkText.h"
#include "records/USYSResources.h"

int ObjectTag(const QObject& object) {
  const QVariant tag = object.property(kTagProperty);
  bool ok = false;
  const int value = tag.toInt(&ok);
  return ok ? value : 0;
}

void SetObjectTag(QObject& object, int tag) { object.setProperty(kTagProperty, tag); }

namespace {

// Restores the form's drawing however the walk ends.
class TUpdatesFrozen {
 public:
  explicit TUpdatesFrozen(QWidget& widget) : m_Widget(widget), m_WasEnabled(widget.updatesEnabled()) {
    m_Widget.setUpdatesEnabled(false);
  }
  ~TUpdatesFrozen() { m_Widget.setUpdatesEnabled(m_WasEnabled); }
  TUpdatesFrozen(const TUpdatesFrozen&) = delete;
  TUpdatesFrozen& operator=(const TUpdatesFrozen&) = delete;

 private:
  QWidget& m_Widget;
  bool m_WasEnabled;
};

class TFormWalk {
 public:
  TFormWalk(TSYSResources& resources, std::string section) : m_Resources(resources), m_Section(std::move(section)) {}

  void Children(const QObject& parent) {
    // A copy: translating never adds or removes children, but a text change
    // must not be able to invalidate the walk either.
    const QObjectList children = parent.children();  // NOLINT(performance-unnecessary-copy-initialization)
    for (QObject* child : children) Visit(*child);
  }

 private:
  void Visit(QObject& object) {
    // A window of its own (a dialog parented to this one) keeps its texts
    // for its own translation. Menus are pop-up windows but belong to the form.
    if (auto* widget = qobject_cast<QWidget*>(&object); widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
      return;
    if (!object.objectName().isEmpty() && ObjectTag(object) != kNoTranslateTag) Translate(object);
    Children(object);
  }

  void Translate(QObject& object) {
    const QString name = object.objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
      if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->defaultAction()) return;
      Apply(name, button->text(), [button](const QString& s) { button->setText(s); });
    } else if (auto* label = qobject_cast<QLabel*>(&object)) {
      Apply(name, label->text(), [label](const QString& s) { label->setText(s); });
    } else if (auto* group = qobject_cast<QGroupBox*>(&object)) {
      Apply(name, group->title(), [group](const QString& s) { group->setTitle(s); });
    } else if (auto* action = qobject_cast<QAction*>(&object)) {
      if (action->isSeparator()) return;
      Apply(name, action->text(), [action](const QString& s) { action->setText(s); });
    } else if (auto* menu = qobject_cast<QMenu*>(&object)) {
      Apply(name, menu->title(), [menu](const QString& s) { menu->setTitle(s); });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(&object)) {
      TranslateTabs(*tabs);
    }
  }

  // Tab texts are keyed by the page's name; the tab widget's own name does
  // not matter for them.
  void TranslateTabs(QTabWidget& tabs) {
    for (int i = 0; i < tabs.count(); ++i) {
      QWidget* page = tabs.widget(i);
      if (!page || page->objectName().isEmpty() || ObjectTag(*page) == kNoTranslateTag) continue;
      Apply(page->objectName(), tabs.tabText(i), [&tabs, i](const QString& s) { tabs.setTabText(i, s); });
    }
  }

  template <class Setter>
  void Apply(const QString& name, const QString& caption, Setter&& set) {
    const std::string current = QStringToGbk(caption);
    const std::string text = m_Resources.TranslateComponentCaption(m_Section, QStringToGbk(name), current);
    // Only a real change is written back: a text GBK cannot hold stays as
    // the window shows it.
    if (text != current) set(GbkToQString(text));
  }

  TSYSResources& m_Resources;
  std::string m_Section;
};

}  // namespace

void TranslateForm(TSYSResources& resources, QWidget& form, std::string_view section) {
  std::string sectionName = section.empty() ? QStringToGbk(form.objectName()) : std::string(section);
  TUpdatesFrozen frozen(form);
  if (ObjectTag(form) != kNoTranslateTag) {
    const std::string current = QStringToGbk(form.windowTitle());
    const std::string text = resources.TranslateFormCaption(sectionName, current);
    if (text != current) form.setWindowTitle(GbkToQString(text));
  }
  TFormWalk(resources, std::move(sectionName)).Children(form);
}
