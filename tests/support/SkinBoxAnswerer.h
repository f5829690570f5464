// CSkinBoxAnswerer: answers the skinned message boxes a test makes the program
// show, once each box's own event loop runs, and keeps what each box showed.
#pragma once

#include "skin/Skin.h"

#include <QList>
#include <QObject>
#include <functional>

// What a box showed when it opened, and on which thread.
struct ShownSkinBox {
    QString caption;
    QString text;
    unsigned flags = 0;
    int background = -1;
    bool okShown = false;
    bool yesNoShown = false;
    bool selectable = false;
    bool onUiThread = false;
};

class CSkinBoxAnswerer : public QObject {
public:
    using Answer = std::function<void(CSkinMessageBox&)>;

    // Ends every box the way `answer` says.
    explicit CSkinBoxAnswerer(Answer answer);
    // Ends Yes/No boxes with the next of `replies` (IDYES or IDNO; No once none is
    // left), every other box with OK. The test may add replies as it goes.
    explicit CSkinBoxAnswerer(QList<int> replies = {});
    ~CSkinBoxAnswerer() override;

    static Answer Click(int buttonId);
    static Answer PressEscape();

    // "caption|text" of each box shown, in order.
    QStringList Seen() const;

    QList<ShownSkinBox> shown;
    QList<int> replies;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Answer m_answer;
};
