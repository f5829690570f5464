// CKivoTransferDlg: the program's main window: the page and command buttons, the
// three pages, the tray icon and its menu, and the poll of the device link.
#pragma once

#include "appcore/DeviceLink.h"
#include "appcore/WindowState.h"
#include "client/DtpClient.h"
#include "skin/Skin.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <memory>

class CAboutFormView;
class CContactsFormView;
class CTransferFormView;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;

inline constexpr int PAGE_TRANSFER = 1;
inline constexpr int PAGE_CONTACTS = 3;
inline constexpr int PAGE_ABOUT = 4;
inline constexpr int POLL_PERIOD_MS = 5000;
// A device that appeared is tried this often, this many times, until it answers:
// its service may need a moment after the device shows up.
inline constexpr int ANSWER_RETRY_MS = 500;
inline constexpr int ANSWER_RETRIES = 20;
// After a delete the main window reuses its last connection result for three
// ticks: the device is slow to answer while it tidies up.
inline constexpr int POLL_TICK_AFTER_DELETE = 1;
inline constexpr int POLL_EVERY_AFTER_DELETE = 4;
// While the window is shown and nothing else asks for the free space, the storage
// card is looked for every this many ticks: a card put into or taken out of the
// device shows within a minute, at little cost to the idle program.
inline constexpr int CARD_CHECK_TICKS = 12;

// Control ids of the main window's buttons and pages.
inline constexpr int IDC_MP3 = 3;
inline constexpr int IDC_ONLINE = 5;
inline constexpr int IDC_ABOUT = 6;
inline constexpr int IDC_PICTURES = 7;
inline constexpr int IDC_VIDEOS = 8;
inline constexpr int IDC_CONTACTS = 9;
inline constexpr int IDC_EXIT = 1024;
inline constexpr int IDC_TRANSFER_PAGE = 1;
inline constexpr int IDC_CONTACTS_PAGE = 2;
inline constexpr int IDC_ABOUT_PAGE = 3;

class CKivoTransferDlg : public QDialog {
    Q_OBJECT
public:
    // `contactsClient` is the client the contacts page synchronises through; none
    // makes every synchronisation fail as not connected.
    explicit CKivoTransferDlg(CDeviceLink& link, dtp::CDtpClient* contactsClient = nullptr,
                              QWidget* parent = nullptr);
    ~CKivoTransferDlg() override;

    // Shows the Contacts button, hidden otherwise; set before OnInitDialog.
    void OfferContactsPage(bool offer) { m_offerContacts = offer; }
    // The settings file where the transfer page keeps the PC folder of each file
    // category; none keeps nothing. Set before OnInitDialog.
    void KeepPcFoldersIn(const QString& settingsFile) { m_settingsFile = settingsFile; }
    // Lays out the window, creates the pages, connects the device and starts polling.
    void OnInitDialog();
    // Initialises and shows the window and runs the program's event loop until
    // Exit ends it; answers the code it ended with.
    int DoModal();

    void SelectPageButton(int index);
    void ShowCurrentPage();
    // Shows the tray icon of the link state, or changes it in place (add true);
    // removes it (add false).
    void UpdateTrayIcon(bool add);

    // Button and menu commands.
    void OnCategoryButton(int index);
    void OnContactsButton();
    void OnAboutButton();
    void OnOnlineButton();
    void OnExit();
    void OnTrayShow();
    // One tick of the poll timer.
    void OnPollTimer();
    // A device interface came or went: a device that came is connected and listed
    // at once, one that went is let go of at once.
    void OnDevicesChanged();
    // The open device hung up: it is let go of at once.
    void OnLinkHungUp();
    // Fills the tray menu's texts and states just before it opens.
    void PrepareTrayMenu();
    // Shows the window in front, for the tray icon and for a second start.
    void RestoreWindow();

    CSkinButton* Button(int controlId);
    CTransferFormView* TransferPage() const { return m_transferPage; }
    CAboutFormView* AboutPage() const { return m_aboutPage; }
    CContactsFormView* ContactsPage() const { return m_contactsPage; }
    QMenu* TrayMenu() const { return m_trayMenu.get(); }
    int CurrentPage() const { return m_currentPage; }
    // What the window shares with its pages.
    CWindowState& State() { return m_state; }
    // The poll schedule: ticks so far, and every how many ticks a ping is made.
    int PollTick() const { return m_pollTick; }
    int PollEvery() const { return m_pollEvery; }
    // Pings only every few ticks for a while, as after a delete.
    void SetPollSchedule(int tick, int every);
    // The icon id in the tray (129 connected, 130 not), 0 while none is there.
    int TrayIconId() const { return m_trayIconId; }
    // The program's title, the link state and, while no device is connected, what
    // keeps it from being used, as the tray icon's tooltip.
    QString TrayToolTip() const;
    // Whether the window tries the device every ANSWER_RETRY_MS, as it does for a
    // while after a device appeared that did not answer at once.
    bool AwaitingDeviceAnswer() const { return m_answerWait.isActive(); }
    // A running copy in the window title and the tray icon's tooltip; an empty
    // status gives both back their usual texts.
    void ShowCopyStatus(const QString& status);
    void NotifyWhileHidden(const QString& text);
    bool PollTimerActive() const { return m_pollTimer.isActive(); }
    // The web address the Online button opens.
    QUrl OnlineAddress() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutWindow();
    void ConfigureButton(CSkinButton& button, QRect place, int normal, int checked,
                         unsigned caption);
    void CreatePages();
    void ShowContactsButton();
    void CentreOnPointerScreen();
    void SetTabOrder();
    void StartPollTimer();
    // The tick's ping: true while the device answers.
    bool Ping();
    // The tick's question for the free space, when there is one to ask.
    void AskFreeSpace();
    void OnTrayCommand(QAction* action);
    // Hides the window to the tray, or minimises it where there is no tray.
    void HideToTray();
    void KeepWindowReachable();
    // Finds out, after a failed connect, why the device cannot be used.
    void NoteDeviceTrouble(bool connected);
    // The link state and, while no device is connected, what keeps it from being
    // used: the tray icon's tooltip and the empty device pane say the same.
    QStringList DeviceStateLines() const;
    void ShowDeviceState();
    // One try of a device that appeared and has not answered yet.
    void TryNewDevice();
    // Follows the device interface directories and the link's hang-up.
    void WatchDevices();
    void DeviceGone();
    // What waited for a long operation to end.
    void OnBusyChanged(bool busy);

    CSkinButton m_mp3Button;
    CSkinButton m_picturesButton;
    CSkinButton m_videosButton;
    CSkinButton m_contactsButton;
    CSkinButton m_onlineButton;
    CSkinButton m_aboutButton;
    CSkinButton m_exitButton;
    CAboutFormView* m_aboutPage = nullptr;
    CTransferFormView* m_transferPage = nullptr;
    CContactsFormView* m_contactsPage = nullptr;
    int m_currentPage = PAGE_TRANSFER;
    bool m_offerContacts = false;
    QString m_settingsFile;
    QIcon m_programIcon;

    CWindowState m_state;
    CDeviceLink& m_link;
    dtp::CDtpClient* const m_contactsClient;
    QTimer m_pollTimer;
    // Quick tries of a device that appeared but did not answer yet.
    QTimer m_answerWait;
    int m_answerTries = 0;
    int m_pollTick = 0;
    int m_pollEvery = 1;
    // A ping went out without waiting; its answer is read at the next ping.
    bool m_pingSent = false;
    // The free space may have changed since it was last asked: a tick that may ask
    // the device asks for it. Idle ticks leave it, so the idle program sleeps.
    bool m_freeSpaceStale = false;
    int m_ticksSinceCardCheck = 0;
    dtp::CDeviceWatcher m_deviceWatcher;
    QSocketNotifier* m_devicesNotifier = nullptr;
    QSocketNotifier* m_hangUpNotifier = nullptr;
    // A change of the devices or a hang-up came while a page was busy.
    bool m_devicesChangedWhileBusy = false;
    bool m_hungUpWhileBusy = false;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    int m_trayIconId = 0;
    QString m_deviceTrouble;
    bool m_hiddenInTray = false;
};
