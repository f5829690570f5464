// CContactsFormView: the contacts page. It explains the synchronisation, lets
// the user choose what happens to a contact on both sides, and runs the sync
// job on a worker thread when Start is pressed; the outcome is shown in a
// skinned message box.
#pragma once

#include "appcore/ResString.h"
#include "appcore/WindowState.h"
#include "skin/Skin.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>
#include <functional>
#include <mutex>
#include <thread>

namespace dtp {
class CDtpClient;
}

// Control ids of the page's buttons.
inline constexpr int IDC_OPTION_NOT_SYNC = 1008;
inline constexpr int IDC_OPTION_REPLACE_DEVICE = 1009;
inline constexpr int IDC_CONTACTS_START = 1010;
inline constexpr int IDC_CONTACTS_EXIT = 1011;
inline constexpr int IDC_OPTION_REPLACE_DESKTOP = 1013;

// One text of the page as it is painted, in page coordinates.
struct PageText {
    QString text;
    SkinFontSpec font;
    QColor colour;
    QRect rect;
    // The option (0, 1 or 2) whose button a click on the text toggles; -1 for none.
    int option = -1;
};

class CContactsFormView : public QWidget {
    Q_OBJECT
public:
    // The page asks `state` what the main window shares with it; the sync job uses
    // `client` (none: every sync fails as not connected) from its worker thread.
    // Both must outlive the page.
    CContactsFormView(CWindowState& state, dtp::CDtpClient* client, QWidget* parent = nullptr);
    // Waits for a synchronisation still running.
    ~CContactsFormView() override;

    // Places the page in the state's page area, hides it, loads its title and lays out
    // and configures its buttons.
    void OnInitialUpdate();

    void OnOptionClick(CSkinButton& button);
    void OnStartClick();
    // The end of a synchronisation: its outcome shown, the page usable again.
    void OnSyncDone(int result);

    // 0 for notsync, 1 for rePDA, 2 for rePC: the checked option button.
    int CheckedOption() const;
    // The conflict policy of an option.
    static int PolicyOfOption(int option);

    SkinFontSpec TitleFont() const;
    SkinFontSpec LargeFont() const;
    SkinFontSpec SmallFont() const;
    // The title and the explanation as they are painted.
    QList<PageText> PaintedTexts() const;
    // The text of the box for a synchronisation's result and its details.
    static QString OutcomeMessage(int result, const QString& details);

    CSkinButton notSyncButton;
    CSkinButton rePdaButton;
    CSkinButton rePcButton;
    CSkinButton exitButton;
    CSkinButton startButton;
    // The option chosen when Start was pressed.
    int option = 0;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The page's texts and controls keep their skin layout, centred in a grown page.
    void resizeEvent(QResizeEvent* event) override;
    // A click on an option's label chooses the option, as a click on its button.
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Runs work on a thread of its own; throws std::system_error when no
    // thread can be started.
    virtual void StartWorker(std::function<void()> work);

private:
    void ConfigureOption(CSkinButton& button, int left, int top, int size);
    CSkinButton& OptionButton(int option);
    // The option the settings remember, checked; notsync when they name none of
    // the options the page offers.
    void CheckRememberedOption();
    // A text of the explanation too wide for its line goes on in the blank line
    // below it, broken between words.
    void WrapIntoBlankLines(QList<PageText>& texts) const;
    void SetButtonsEnabled(bool enabled);
    // Where the skin layout's top left corner lies in the page.
    QPoint m_contentOffset;
    // What the explanation names as the desktop address book, and the texts
    // painted with it: the page is painted from these alone, so that it
    // repaints quickly while a synchronisation runs.
    void LoadTexts();
    const QFont& FontOf(const SkinFontSpec& spec);
    QRect MainToPage(int left, int top, int right) const;

    CResString m_title;
    QString m_desktopName;
    QList<PageText> m_painted;
    QList<std::pair<SkinFontSpec, QFont>> m_fonts;
    CWindowState& m_state;
    dtp::CDtpClient* const m_client;
    std::thread m_worker;
    // The worker's details for the result it posts.
    std::mutex m_detailsMutex;
    QString m_details;
};
