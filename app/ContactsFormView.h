// CContactsFormView: the contacts page as the main window hosts it: placed,
// painted with its title and otherwise empty until the sync page is built.
#pragma once

#include "AppCore.h"

#include <QWidget>

class CContactsFormView : public QWidget {
    Q_OBJECT
public:
    explicit CContactsFormView(QWidget* parent = nullptr);

    // Places the page at g_pageRect, hides it and loads its title.
    void OnInitialUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CResString m_title;
};
