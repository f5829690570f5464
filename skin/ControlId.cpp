// Control ids kept as a property of the child window.
#include "skin/ControlId.h"

#include <QWidget>

namespace {

constexpr char kControlIdProperty[] = "kivoControlId";

} // namespace

void SetControlId(QWidget& child, int id) {
    child.setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget& child) {
    return child.property(kControlIdProperty).toInt();
}

QWidget* FindControl(const QWidget& parent, int id) {
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ControlId(*child) == id) {
            return child;
        }
    }
    return nullptr;
}
