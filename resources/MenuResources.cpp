// The tray menu, the one menu of the program.
#include "resources/MenuResources.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

// Builds the tray menu from built-in texts and stores a command id in each action, by which an
// action can be found again.
std::unique_ptr<QMenu> LoadMenuResource(int id, QWidget* parent) {
    if (id != IDR_TRAY_MENU) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(parent);
    menu->addAction(QString::fromUtf8(BuiltinString(IDS_SHOW_WINDOW)))->setData(ID_TRAY_SHOW);
    menu->addAction(QString::fromUtf8(BuiltinString(IDS_EXIT)))->setData(ID_TRAY_EXIT);
    return menu;
}

QAction* FindMenuCommand(const QMenu& menu, int commandId) {
    for (QAction* action : menu.actions()) {
        // An action without data reads as 0, so command ids should not be 0.
        if (action->data().toInt() == commandId) {
            return action;
        }
    }
    return nullptr;
}
