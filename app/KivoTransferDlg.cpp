// The main window: layout and page switching, the tray icon and its menu, the
// five-second poll that pings the device and follows the link state.
#include "app/KivoTransferDlg.h"

#include "appcore/AppSettings.h"
#include "appcore/PageRect.h"
#include "appcore/ResString.h"
#include "client/DtpClient.h"
#include "contactspage/ContactsPage.h"
#include "resources/Resources.h"
#include "transfer/Transfer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>
#include <initializer_list>
#include <iterator>

namespace {

constexpr int kTrayTipLength = 63;
// The buttons that keep to the window's right edge (About) and bottom right
// corner (Exit) as it grows: their places at the skin size.
constexpr QRect kAboutPlace(547, 0, 127, 27);
constexpr QRect kExitPlace(567, 458, 107, 27);

// Button index of SelectPageButton for each page button.
struct PageButton {
    int index;
    int controlId;
};
constexpr PageButton kPageButtons[] = {{0, IDC_MP3},      {1, IDC_PICTURES}, {2, IDC_VIDEOS},
                                       {4, IDC_CONTACTS}, {5, IDC_ONLINE},   {6, IDC_ABOUT}};

// The page tabs' left edges while the Contacts tab is offered: Online keeps its
// place, the others step 94 pixels instead of 112.
constexpr int kCloseTabLefts[] = {62, 156, 250, 344};
constexpr int kCloseTabCount = int(std::size(kCloseTabLefts));

struct Category {
    unsigned title;
    const char* folder;
};
// MP3 is the device root once its button has been used.
constexpr Category kCategories[] = {{IDS_MP3, "\\"},
                                    {IDS_PICTURES, "\\My Flash Disk\\My Pictures\\"},
                                    {IDS_VIDEOS, "\\My Flash Disk\\My Videos\\"}};

} // namespace

CKivoTransferDlg::CKivoTransferDlg(CDeviceLink& link, dtp::CDtpClient* contactsClient,
                                   QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_mp3Button(this), m_picturesButton(this), m_videosButton(this), m_contactsButton(this),
      m_onlineButton(this), m_aboutButton(this), m_exitButton(this),
      m_programIcon(LoadIconResource(IDI_PROGRAM)), m_link(link), m_contactsClient(contactsClient) {
    const std::pair<CSkinButton*, int> ids[] = {
        {&m_mp3Button, IDC_MP3},       {&m_picturesButton, IDC_PICTURES},
        {&m_videosButton, IDC_VIDEOS}, {&m_contactsButton, IDC_CONTACTS},
        {&m_onlineButton, IDC_ONLINE}, {&m_aboutButton, IDC_ABOUT},
        {&m_exitButton, IDC_EXIT}};
    for (auto [button, id] : ids) {
        SetControlId(*button, id);
        button->hide();
    }
    m_pollTimer.setInterval(POLL_PERIOD_MS);
    connect(&m_pollTimer, &QTimer::timeout, this, &CKivoTransferDlg::OnPollTimer);
    m_answerWait.setInterval(ANSWER_RETRY_MS);
    connect(&m_answerWait, &QTimer::timeout, this, &CKivoTransferDlg::TryNewDevice);
    for (int index = 0; index < 3; ++index) {
        connect(Button(kPageButtons[index].controlId), &QAbstractButton::clicked, this,
                [this, index] { OnCategoryButton(index); });
    }
    connect(&m_contactsButton, &QAbstractButton::clicked, this,
            &CKivoTransferDlg::OnContactsButton);
    connect(&m_aboutButton, &QAbstractButton::clicked, this, &CKivoTransferDlg::OnAboutButton);
    connect(&m_onlineButton, &QAbstractButton::clicked, this, &CKivoTransferDlg::OnOnlineButton);
    connect(&m_exitButton, &QAbstractButton::clicked, this, &CKivoTransferDlg::OnExit);
    connect(&m_state, &CWindowState::DeviceConnectedChanged, this,
            [this] { UpdateTrayIcon(true); });
}

CKivoTransferDlg::~CKivoTransferDlg() {
    m_pollTimer.stop();
    UpdateTrayIcon(false);
    // The pages ask the window's state until they go, so they go first.
    delete m_transferPage;
    delete m_contactsPage;
    delete m_aboutPage;
}

int CKivoTransferDlg::DoModal() {
    // The window is shown, not run modally: a modal loop would keep the tray
    // icon from input. Hiding the window to the tray must not end the program;
    // only Exit does.
    QApplication::setQuitOnLastWindowClosed(false);
    OnInitDialog();
    show();
    return QApplication::exec();
}

void CKivoTransferDlg::OnInitDialog() {
    setWindowIcon(m_programIcon);
    setWindowTitle(LoadResString(IDS_APP_TITLE));
    // The skin's size is the least and the first; the skin grows with the window.
    setMinimumSize(SKIN_WINDOW_SIZE);
    resize(SKIN_WINDOW_SIZE);
    CentreOnPointerScreen();
    m_state.SetPageArea(PageRect::OfClient(width(), height()));

    m_tray = new QSystemTrayIcon(this);
    m_trayMenu = LoadMenuResource(IDR_TRAY_MENU);
    m_tray->setContextMenu(m_trayMenu.get());
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &CKivoTransferDlg::PrepareTrayMenu);
    connect(m_trayMenu.get(), &QMenu::triggered, this, &CKivoTransferDlg::OnTrayCommand);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                    RestoreWindow();
                }
            });
    UpdateTrayIcon(true);

    ConfigureButton(m_exitButton, kExitPlace, IDB_EXIT_NORMAL, IDB_EXIT_CHECKED, IDS_EXIT);
    SelectPageButton(0);
    m_aboutButton.m_captionInset = true;
    ConfigureButton(m_aboutButton, kAboutPlace, IDB_ABOUT_TAB_NORMAL, IDB_ABOUT_TAB_CHECKED,
                    IDS_ABOUT);
    ConfigureButton(m_onlineButton, QRect(438, 0, 137, 27), IDB_TAB_NORMAL, IDB_TAB_CHECKED,
                    IDS_ONLINE);
    ConfigureButton(m_mp3Button, QRect(102, 0, 137, 27), IDB_TAB_NORMAL, IDB_TAB_CHECKED, IDS_MP3);
    ConfigureButton(m_picturesButton, QRect(214, 0, 137, 27), IDB_TAB_NORMAL, IDB_TAB_CHECKED,
                    IDS_PICTURES);
    ConfigureButton(m_videosButton, QRect(326, 0, 137, 27), IDB_TAB_NORMAL, IDB_TAB_CHECKED,
                    IDS_VIDEOS);
    ConfigureButton(m_contactsButton, QRect(326, 0, 137, 27), IDB_TAB_NORMAL, IDB_TAB_CHECKED,
                    IDS_CONTACTS);
    m_contactsButton.hide();
    // Where slanted tab corners overlap, the tab to the right lies on top.
    for (CSkinButton* tab :
         {&m_mp3Button, &m_picturesButton, &m_videosButton, &m_onlineButton, &m_aboutButton}) {
        tab->raise();
    }
    if (m_offerContacts) {
        ShowContactsButton();
    }
    m_currentPage = PAGE_TRANSFER;

    CreatePages();
    m_transferPage->SetTitle(LoadResString(IDS_MP3));
    m_link.SetTargetWindow(m_transferPage);

    WatchDevices();
    m_link.Connect();
    NoteDeviceTrouble(m_link.Connected());
    if (m_link.Connected()) {
        m_transferPage->UpdateControls(false);
        m_transferPage->RefreshAll();
        m_state.SetDeviceConnected(true);
        m_transferPage->UpdateControls(true);
    } else {
        m_transferPage->RefreshPcPane();
        m_transferPage->UpdateControls(false);
    }
    ShowDeviceState();
    LayOutWindow();
    ShowCurrentPage();
    SetTabOrder();
    StartPollTimer();
}

void CKivoTransferDlg::ShowContactsButton() {
    // Offered, the Contacts tab gets a slot of its own between Videos and Online:
    // the page tabs move left into the free space beside the logo and close up,
    // so that every tab stays in reach. The tab to the right still lies on top.
    CSkinButton* const tabs[] = {&m_mp3Button,      &m_picturesButton, &m_videosButton,
                                 &m_contactsButton, &m_onlineButton,   &m_aboutButton};
    for (int at = 0; at < kCloseTabCount; ++at) {
        tabs[at]->move(kCloseTabLefts[at], 0);
    }
    m_contactsButton.show();
    for (CSkinButton* tab : tabs) {
        tab->raise();
    }
}

void CKivoTransferDlg::CentreOnPointerScreen() {
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
}

void CKivoTransferDlg::SetTabOrder() {
    // The focus chain follows creation: the buttons left to right, Exit, then the
    // pages' controls. Exit moves behind the transfer page's last control, so Tab
    // reads the window as a user does: page buttons, the page, Exit.
    QWidget* last = nullptr;
    for (QWidget* next = m_transferPage->nextInFocusChain(); m_transferPage->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() != Qt::NoFocus) {
            last = next;
        }
    }
    if (last) {
        setTabOrder(last, &m_exitButton);
    }
}

void CKivoTransferDlg::ConfigureButton(CSkinButton& button, QRect place, int normal, int checked,
                                       unsigned caption) {
    button.MoveTo(place.left(), place.top(), place.right() + 1, place.bottom() + 1, false);
    button.SetBitmaps(normal, checked, 0);
    button.m_caption = LoadResString(caption);
    button.SetStyle(SKIN_TOGGLE);
    button.show();
}

void CKivoTransferDlg::CreatePages() {
    m_aboutPage = new CAboutFormView(m_state.PageArea(), this);
    SetControlId(*m_aboutPage, IDC_ABOUT_PAGE);
    m_aboutPage->OnInitialUpdate();
    m_contactsPage = new CContactsFormView(m_state, m_contactsClient, this);
    SetControlId(*m_contactsPage, IDC_CONTACTS_PAGE);
    m_contactsPage->OnInitialUpdate();
    m_transferPage = new CTransferFormView(m_state, this);
    SetControlId(*m_transferPage, IDC_TRANSFER_PAGE);
    m_transferPage->SetDeviceLink(&m_link);
    m_transferPage->KeepPcFoldersIn(m_settingsFile);
    m_transferPage->SetVerifyCopies(CAppSettings().VerifyTransfers());
    m_transferPage->OnInitialUpdate();
    connect(m_transferPage, &CTransferFormView::CopyStatusChanged, this,
            &CKivoTransferDlg::ShowCopyStatus);
    connect(m_transferPage, &CTransferFormView::CopySucceeded, this,
            &CKivoTransferDlg::NotifyWhileHidden);
    connect(m_transferPage, &CTransferFormView::DeleteStarted, this,
            [this] { SetPollSchedule(POLL_TICK_AFTER_DELETE, POLL_EVERY_AFTER_DELETE); });
}

CSkinButton* CKivoTransferDlg::Button(int controlId) {
    return qobject_cast<CSkinButton*>(FindControl(*this, controlId));
}

void CKivoTransferDlg::SelectPageButton(int index) {
    if (index < 0 || index > 6) {
        index = 0;
    }
    for (CSkinButton* button : findChildren<CSkinButton*>(Qt::FindDirectChildrenOnly)) {
        button->m_checked = false;
    }
    for (const PageButton& page : kPageButtons) {
        CSkinButton* button = Button(page.controlId);
        button->m_checked = page.index == index;
        button->update();
    }
}

void CKivoTransferDlg::ShowCurrentPage() {
    m_transferPage->hide();
    m_contactsPage->hide();
    m_aboutPage->hide();
    if (m_currentPage == PAGE_CONTACTS) {
        m_contactsPage->show();
    } else if (m_currentPage == PAGE_ABOUT) {
        m_aboutPage->show();
    } else {
        m_transferPage->show();
    }
}

void CKivoTransferDlg::UpdateTrayIcon(bool add) {
    if (!m_tray) {
        return;
    }
    if (!add) {
        m_tray->hide();
        m_trayIconId = 0;
        return;
    }
    // Changed in place, so the icon never leaves the tray while the link changes.
    m_trayIconId = m_state.DeviceConnected() ? IDI_TRAY_CONNECTED : IDI_TRAY_OFFLINE;
    m_tray->setIcon(LoadIconResource(m_trayIconId));
    m_tray->setToolTip(TrayToolTip());
    m_tray->show();
}

QString CKivoTransferDlg::TrayToolTip() const {
    return LoadResString(IDS_APP_TITLE).left(kTrayTipLength) + u'\n' +
           DeviceStateLines().join(u'\n');
}

QStringList CKivoTransferDlg::DeviceStateLines() const {
    const bool connected = m_state.DeviceConnected();
    QStringList lines{LoadResString(connected ? IDS_DEVICE_CONNECTED : IDS_NOT_CONNECTED)};
    if (!connected && !m_deviceTrouble.isEmpty()) {
        lines << m_deviceTrouble;
    }
    return lines;
}

void CKivoTransferDlg::NoteDeviceTrouble(bool connected) {
    const QString trouble = connected ? QString() : QString::fromStdString(m_link.Trouble());
    if (trouble == m_deviceTrouble) {
        return;
    }
    m_deviceTrouble = trouble;
    ShowDeviceState();
}

void CKivoTransferDlg::ShowDeviceState() {
    if (m_tray) {
        m_tray->setToolTip(TrayToolTip());
    }
    if (m_transferPage) {
        m_transferPage->ShowDeviceAbsent(m_state.DeviceConnected() ? QString()
                                                                   : DeviceStateLines().join(u' '));
    }
}

void CKivoTransferDlg::ShowCopyStatus(const QString& status) {
    const QString title = LoadResString(IDS_APP_TITLE);
    setWindowTitle(status.isEmpty() ? title : title + QStringLiteral(" - ") + status);
    if (m_tray) {
        m_tray->setToolTip(status.isEmpty() ? TrayToolTip()
                                            : title.left(kTrayTipLength) + u'\n' + status);
    }
}

// The page shows its own quiet line; a window hidden in the tray says it there.
void CKivoTransferDlg::NotifyWhileHidden(const QString& text) {
    if (m_tray && !isVisible()) {
        m_tray->showMessage(LoadResString(IDS_APP_TITLE), text, QSystemTrayIcon::Information);
    }
}

void CKivoTransferDlg::StartPollTimer() {
    m_pollTimer.start();
}

void CKivoTransferDlg::SetPollSchedule(int tick, int every) {
    m_pollTick = tick;
    m_pollEvery = every;
}

void CKivoTransferDlg::OnCategoryButton(int index) {
    CSkinButton* button = Button(kPageButtons[index].controlId);
    if (button->m_checked || m_state.Busy()) {
        return;
    }
    m_transferPage->FinishRename(RENAME_QUIET | RENAME_NO_REFRESH);
    m_pollTimer.stop();
    SelectPageButton(index);
    if (m_currentPage != PAGE_TRANSFER) {
        m_currentPage = PAGE_TRANSFER;
        ShowCurrentPage();
    }
    m_state.SetCategoryFolder(kCategories[index].folder);
    m_freeSpaceStale = true;
    m_transferPage->ShowCategory(LoadResString(kCategories[index].title), index == 0);
    if (m_link.Connected()) {
        m_transferPage->RefreshDevicePane();
    }
    StartPollTimer();
}

void CKivoTransferDlg::OnContactsButton() {
    if (m_contactsButton.m_checked || m_state.Busy()) {
        return;
    }
    SelectPageButton(4);
    m_currentPage = PAGE_CONTACTS;
    ShowCurrentPage();
}

void CKivoTransferDlg::OnAboutButton() {
    if (m_aboutButton.m_checked || m_state.Busy()) {
        return;
    }
    m_transferPage->FinishRename(RENAME_QUIET | RENAME_NO_REFRESH);
    SelectPageButton(6);
    m_currentPage = PAGE_ABOUT;
    ShowCurrentPage();
}

QUrl CKivoTransferDlg::OnlineAddress() const {
    // The address may come from a language library; only a web address is opened,
    // never a local file or another kind of link.
    const QUrl address(LoadResString(IDS_ONLINE_ADDRESS), QUrl::StrictMode);
    const bool web =
        address.isValid() && (address.scheme() == u"http" || address.scheme() == u"https");
    return web ? address : QUrl(QStringLiteral(KIVO_ONLINE_ADDRESS));
}

void CKivoTransferDlg::OnOnlineButton() {
    m_transferPage->FinishRename(RENAME_QUIET);
    const QUrl address = OnlineAddress();
    // Without a browser the user can still copy the address from the box.
    if (!QDesktopServices::openUrl(address)) {
        SkinMessageBox(address.toString(), LoadResString(IDS_ONLINE), 0);
    }
}

void CKivoTransferDlg::OnExit() {
    if (m_state.Busy()) {
        return;
    }
    m_transferPage->FinishRename(RENAME_QUIET | RENAME_NO_REFRESH);
    m_pollTimer.stop();
    m_link.Disconnect();
    done(IDCANCEL);
    QCoreApplication::exit(IDCANCEL);
}

void CKivoTransferDlg::OnTrayShow() {
    if (isVisible()) {
        HideToTray();
    } else {
        RestoreWindow();
    }
}

void CKivoTransferDlg::RestoreWindow() {
    m_hiddenInTray = false;
    showNormal();
    raise();
    activateWindow();
}

void CKivoTransferDlg::PrepareTrayMenu() {
    m_transferPage->FinishRename(RENAME_QUIET);
    QAction* exit = FindMenuCommand(*m_trayMenu, ID_TRAY_EXIT);
    QAction* show = FindMenuCommand(*m_trayMenu, ID_TRAY_SHOW);
    exit->setText(LoadResString(IDS_EXIT));
    show->setText(LoadResString(isVisible() ? IDS_HIDE_WINDOW : IDS_SHOW_WINDOW));
    if (const QWidget* page = FindControl(*this, IDC_TRANSFER_PAGE)) {
        exit->setEnabled(page->isEnabled());
    }
}

void CKivoTransferDlg::OnTrayCommand(QAction* action) {
    switch (action->data().toInt()) {
    case ID_TRAY_SHOW:
        OnTrayShow();
        break;
    case ID_TRAY_EXIT:
        OnExit();
        break;
    default:
        break;
    }
}

void CKivoTransferDlg::OnPollTimer() {
    KeepWindowReachable();
    if (m_state.Busy()) {
        return;
    }
    if (m_pollTick % m_pollEvery == 0) {
        m_state.SetLinkUp(Ping());
        NoteDeviceTrouble(m_state.LinkUp());
        m_pollEvery = 1;
    }
    ++m_pollTick;
    const bool linkUp = m_state.LinkUp();
    if (linkUp && m_pollTick % m_pollEvery == 0) {
        AskFreeSpace();
    }
    if (linkUp != m_state.DeviceConnected()) {
        if (!linkUp) {
            m_transferPage->ForgetFreeSpace();
        }
        m_state.SetDeviceConnected(linkUp);
        m_transferPage->UpdateControls(linkUp);
        ShowDeviceState();
        if (linkUp) {
            // Listed now, not a tick later: the user has just plugged it in.
            m_transferPage->RefreshDevicePane();
        }
    } else {
        if (linkUp) {
            if (m_transferPage->PcFolder().isEmpty()) {
                m_transferPage->RefreshPcPane();
            }
            if (m_transferPage->Pane(PANE_DEVICE).RowCount() == 0) {
                m_transferPage->RefreshDevicePane();
            }
        }
        m_transferPage->UpdateControls(linkUp);
    }
}

// Every question wakes the window and the receiver, so an idle tick asks only
// when the figure may have changed, and now and then for the storage card while
// the window shows its state.
void CKivoTransferDlg::AskFreeSpace() {
    if (m_freeSpaceStale || !m_state.DeviceConnected()) {
        m_freeSpaceStale = false;
        m_ticksSinceCardCheck = 0;
        m_transferPage->QueryFreeSpace();
    } else if (isVisible() && !isMinimized() && ++m_ticksSinceCardCheck >= CARD_CHECK_TICKS) {
        m_ticksSinceCardCheck = 0;
        m_transferPage->QueryCardSpace();
    } else {
        return;
    }
    m_transferPage->ShowFreeSpace();
}

// While the device answers, a tick sends the ping and reads its answer at the
// next ping, so the idle window sleeps from tick to tick instead of waiting for
// each answer. A device that left the last ping unanswered, or a link not up, gets
// a connect that the window waits for.
bool CKivoTransferDlg::Ping() {
    const bool lastAnswered = !m_pingSent || m_link.PingAnswered();
    m_pingSent = false;
    if (lastAnswered && m_state.LinkUp() && m_link.Connected()) {
        m_pingSent = m_link.SendPing();
        if (m_pingSent) {
            return true;
        }
    }
    return m_link.Connect();
}

void CKivoTransferDlg::WatchDevices() {
    if (m_deviceWatcher.Descriptor() >= 0 && !m_devicesNotifier) {
        m_devicesNotifier =
            new QSocketNotifier(m_deviceWatcher.Descriptor(), QSocketNotifier::Read, this);
        connect(m_devicesNotifier, &QSocketNotifier::activated, this, [this] {
            if (m_deviceWatcher.TakeChanges()) {
                OnDevicesChanged();
            }
        });
    }
    const int hangUp = m_link.HangUpDescriptor();
    if (hangUp >= 0 && !m_hangUpNotifier) {
        m_hangUpNotifier = new QSocketNotifier(hangUp, QSocketNotifier::Read, this);
        connect(m_hangUpNotifier, &QSocketNotifier::activated, this,
                &CKivoTransferDlg::OnLinkHungUp);
    }
    // Queued: the page that ends its operation finishes before the window acts.
    connect(&m_state, &CWindowState::BusyChanged, this, &CKivoTransferDlg::OnBusyChanged,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void CKivoTransferDlg::OnDevicesChanged() {
    // A page's long operation keeps the device to itself; the change is looked at
    // once it ends.
    if (m_state.Busy()) {
        m_devicesChangedWhileBusy = true;
        return;
    }
    const bool present = m_link.DevicePresent();
    if (m_state.DeviceConnected() && !present) {
        DeviceGone();
    } else if (!m_state.DeviceConnected() && present) {
        // A tick at once connects and lists the device; one that does not answer
        // yet is tried again shortly.
        OnPollTimer();
        if (!m_state.DeviceConnected()) {
            m_answerTries = 0;
            m_answerWait.start();
        }
    }
}

void CKivoTransferDlg::TryNewDevice() {
    if (m_state.DeviceConnected() || ++m_answerTries > ANSWER_RETRIES || !m_link.DevicePresent()) {
        m_answerWait.stop();
        return;
    }
    if (!m_state.Busy()) {
        OnPollTimer();
    }
}

void CKivoTransferDlg::OnLinkHungUp() {
    // The descriptor stays readable until the link lets go of the device.
    m_hangUpNotifier->setEnabled(false);
    if (m_state.Busy()) {
        m_hungUpWhileBusy = true;
        return;
    }
    DeviceGone();
}

void CKivoTransferDlg::DeviceGone() {
    m_hungUpWhileBusy = false;
    m_link.Release();
    m_state.SetLinkUp(false);
    if (m_hangUpNotifier) {
        m_hangUpNotifier->setEnabled(true);
    }
    OnPollTimer();
}

void CKivoTransferDlg::OnBusyChanged(bool busy) {
    if (busy) {
        return;
    }
    // A copy, a delete or a storage switch changes the free space: the next tick
    // that may ask the device asks for it.
    m_freeSpaceStale = true;
    if (m_hungUpWhileBusy) {
        DeviceGone();
    }
    if (m_devicesChangedWhileBusy) {
        m_devicesChangedWhileBusy = false;
        OnDevicesChanged();
    }
}

void CKivoTransferDlg::KeepWindowReachable() {
    // A tray that goes away while the window is hidden in it would leave no way
    // back to the window; minimised, the window manager still offers it.
    if (m_hiddenInTray && isHidden() && !QSystemTrayIcon::isSystemTrayAvailable()) {
        m_hiddenInTray = false;
        showMinimized();
    }
}

void CKivoTransferDlg::reject() {}

void CKivoTransferDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_transferPage->FinishRename(RENAME_QUIET);
    HideToTray();
}

void CKivoTransferDlg::HideToTray() {
    // Without a tray the window could not be found again once hidden.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
        m_hiddenInTray = true;
    } else {
        showMinimized();
    }
}

void CKivoTransferDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_transferPage) {
        m_transferPage->FinishRename(RENAME_QUIET | RENAME_NO_REFRESH);
    }
    // A user turning back to the window may have changed the device meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_freeSpaceStale = true;
    }
}

// The free space may have changed on the device while nobody looked: asked
// again at the next tick once the window is in view.
void CKivoTransferDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_freeSpaceStale = true;
}

void CKivoTransferDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, SkinBackground(size(), devicePixelRatioF()));
}

void CKivoTransferDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutWindow();
}

// The page area and the pages follow the window's size; About keeps to the right
// edge and Exit to the bottom right corner, the other tabs to the left.
void CKivoTransferDlg::LayOutWindow() {
    m_state.SetPageArea(PageRect::OfClient(width(), height()));
    const QSize grown = size() - SKIN_WINDOW_SIZE;
    m_aboutButton.move(kAboutPlace.topLeft() + QPoint(grown.width(), 0));
    m_exitButton.move(kExitPlace.topLeft() + QPoint(grown.width(), grown.height()));
    for (QWidget* page :
         std::initializer_list<QWidget*>{m_aboutPage, m_contactsPage, m_transferPage}) {
        if (page) {
            PlacePageWindow(*page, m_state.PageArea());
        }
    }
}
