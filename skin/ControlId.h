// Control ids of child windows, by which windows find each other's children as
// the dialog templates numbered them.
#pragma once

class QWidget;

void SetControlId(QWidget& child, int id);

// The id given to child, or 0.
int ControlId(const QWidget& child);

// The direct child of parent with that id, or nullptr.
QWidget* FindControl(const QWidget& parent, int id);
