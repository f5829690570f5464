// CAboutFormView: the About page, the page title and the two version lines
// painted over the skin.
#pragma once

#include "appcore/PageRect.h"
#include "appcore/ResString.h"
#include "skin/SkinFont.h"

#include <QStringList>
#include <QWidget>

class CAboutFormView : public QWidget {
    Q_OBJECT
public:
    // The page goes to `pageArea`, in main-window client coordinates.
    explicit CAboutFormView(const PageRect& pageArea, QWidget* parent = nullptr);

    // Places the page in its area, hides it and loads its title.
    void OnInitialUpdate();

    // Where the title and the two version lines are drawn, in page coordinates.
    QRect TitleRect() const;
    QRect VersionLineRect(int line) const;
    SkinFontSpec TitleFont() const;
    SkinFontSpec VersionFont() const;
    // The two version lines as they are drawn.
    QStringList VersionLines() const;
    const CResString& Title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PageRect m_pageArea;
    CResString m_title;
};
