#include "platform/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>
#include <functional>

#include "platform/pictures.h"

namespace platform {
namespace {

// A control that a press of the reader's action clicks, as a click of the mouse would.
class Pressable : public QAccessibleWidget {
  public:
    Pressable(QWidget* control, std::function<void()> press)
        : QAccessibleWidget(control, QAccessible::Button), press_(std::move(press)) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled()) press_();
    }

  private:
    std::function<void()> press_;
};

QAccessibleInterface* interfaceOf(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("platform::Shape")) {
        auto* zone = static_cast<Shape*>(widget);
        return new Pressable(zone, [zone] { zone->click(); });
    }
    if (className == QLatin1String("platform::Image")) {
        auto* picture = static_cast<Image*>(widget);
        if (picture->focusPolicy() == Qt::NoFocus)
            return new QAccessibleWidget(picture, QAccessible::Graphic);
        return new Pressable(picture, [picture] { picture->click(); });
    }
    // Reached only by windows of no class that Qt describes itself: the program's own.
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(interfaceOf);
        return true;
    }();
    (void)installed;
}

}  // namespace platform
