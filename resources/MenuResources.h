// The program's menus, built from their resource ids.
#pragma once

#include <QMenu>
#include <memory>

// The first popup of menu id with English texts; each action's data() holds its
// command id. Null when no menu has that id.
std::unique_ptr<QMenu> LoadMenuResource(int id, QWidget* parent = nullptr);

// The action of command id in menu, or nullptr.
QAction* FindMenuCommand(const QMenu& menu, int commandId);
