// CSkinButtonAccessible: what assistive technology learns of a skin button: its
// caption as its name, its checked state, and a press action that clicks it.
#pragma once

#include <QAccessibleWidget>

class CSkinButton;

class CSkinButtonAccessible : public QAccessibleWidget {
public:
    explicit CSkinButtonAccessible(CSkinButton* button);

    // Makes every skin button answer through this class; safe to call repeatedly.
    static void Install();

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    CSkinButton* Button() const;
};
