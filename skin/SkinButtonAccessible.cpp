// The accessible face of skin buttons. The image styles draw their caption
// themselves, so the window text a screen reader would read stays empty; the
// caption is the name instead, unless the owner set a name of its own.
#include "skin/SkinButtonAccessible.h"

#include "skin/SkinButton.h"

namespace {

QAccessibleInterface* CreateForSkinButton(const QString& className, QObject* object) {
    if (className != QLatin1String(CSkinButton::staticMetaObject.className())) {
        return nullptr;
    }
    return new CSkinButtonAccessible(static_cast<CSkinButton*>(object));
}

} // namespace

CSkinButtonAccessible::CSkinButtonAccessible(CSkinButton* button)
    : QAccessibleWidget(button, QAccessible::Button) {}

void CSkinButtonAccessible::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(CreateForSkinButton);
        return true;
    }();
    Q_UNUSED(installed);
}

CSkinButton* CSkinButtonAccessible::Button() const {
    return static_cast<CSkinButton*>(widget());
}

QString CSkinButtonAccessible::text(QAccessible::Text kind) const {
    if (kind != QAccessible::Name) {
        return QAccessibleWidget::text(kind);
    }
    const CSkinButton* button = Button();
    if (!button->accessibleName().isEmpty()) {
        return button->accessibleName();
    }
    if (!button->m_caption.isEmpty() && button->m_style != SKIN_FLAT) {
        return button->m_caption;
    }
    return button->text();
}

QAccessible::State CSkinButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const CSkinButton* button = Button();
    state.pressed = button->isDown();
    state.checkable = button->m_style == SKIN_TOGGLE;
    state.checked = button->m_checked;
    return state;
}

QStringList CSkinButtonAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) {
        names.prepend(pressAction());
    }
    return names;
}

void CSkinButtonAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && widget()->isEnabled()) {
        Button()->click();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}
