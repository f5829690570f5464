// The contacts page: its layout, the option buttons, Start and the sync
// worker, the outcome box and the painted explanation. Positions are the main
// window's client coordinates less the page rectangle's corner, as for every
// page.
#include "contactspage/ContactsFormView.h"

#include "appcore/AppSettings.h"
#include "appcore/StringModule.h"
#include "appcore/WindowMessage.h"
#include "contacts/Contacts.h"
#include "contactspage/ContactSyncRun.h"
#include "resources/Resources.h"

#include <QDir>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <system_error>

namespace {

constexpr int kTextHeight = 23;
// The text right edges are passed to MainToPage, which shifts only left and top, so they count
// from the page's own left edge.
constexpr int kTextRight = 530;
constexpr int kWholeOptionTextRight = 535;
// Where string 143 is split when it is too wide for one line.
constexpr int kSplitByte = 60;

// The page's own explanation: string, font, white or black, left and top.
enum class Font { Large, Small };
struct Line {
    unsigned id;
    Font font;
    bool white;
    int left;
    int top;
};
// Order matters: WrapIntoBlankLines lets a line that is too wide flow only into the entry directly
// after it, and only when that entry's text is blank.
constexpr Line kLines[] = {
    {IDS_CONTACTS_SYNC, Font::Large, true, 100, 165},
    {IDS_SYNC_EXPLAIN, Font::Small, false, 115, 190},
    {IDS_OUTLOOK, Font::Small, false, 105, 208},
    {IDS_CONFLICT, Font::Large, true, 100, 228},
    {IDS_CONFLICT_EXPLAIN, Font::Small, false, 114, 253},
    {IDS_BLANK_LINE, Font::Small, false, 105, 271},
    {IDS_OPTION_NOT_SYNC, Font::Small, false, 120, 289},
};

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

// Where the first line of a text too long for one line ends, in bytes of the
// locale's encoding, never inside a character.
qsizetype SplitByte(const QByteArray& bytes) {
    qsizetype split = std::min<qsizetype>(kSplitByte, bytes.size());
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the split backs up to that
    // character's first byte. With a three-byte character in bytes 59 to 61, the split moves from
    // 60 to 59. A text of 60 bytes or fewer keeps its full length and is not indexed past its end.
    while (split > 0 && split < bytes.size() && (bytes[split] & 0xC0) == 0x80) {
        --split;
    }
    return split;
}

} // namespace

CContactsFormView::CContactsFormView(CWindowState& state, dtp::CDtpClient* client, QWidget* parent)
    : QWidget(parent), notSyncButton(this), rePdaButton(this), rePcButton(this), exitButton(this),
      startButton(this), m_state(state), m_client(client) {
    const std::pair<CSkinButton*, int> ids[] = {{&notSyncButton, IDC_OPTION_NOT_SYNC},
                                                {&rePdaButton, IDC_OPTION_REPLACE_DEVICE},
                                                {&rePcButton, IDC_OPTION_REPLACE_DESKTOP},
                                                {&exitButton, IDC_CONTACTS_EXIT},
                                                {&startButton, IDC_CONTACTS_START}};
    for (auto [button, id] : ids) {
        SetControlId(*button, id);
    }
    exitButton.hide();
    rePcButton.hide();
    for (CSkinButton* button : {&notSyncButton, &rePdaButton, &rePcButton}) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { OnOptionClick(*button); });
    }
    connect(&startButton, &QAbstractButton::clicked, this, &CContactsFormView::OnStartClick);
}

// The worker uses this page's client, mutex and details, so it must have ended before the members
// go. Destroying a joinable std::thread would also terminate the program. Closing the page during
// a run therefore waits for that run.
CContactsFormView::~CContactsFormView() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

QRect CContactsFormView::MainToPage(int left, int top, int right) const {
    // QRect built from two points includes both corners, hence the two subtractions of 1: the
    // rectangle spans exactly kTextHeight rows. If the page's corner were at 90, 120, the position
    // 100, 165 with right 530 would give columns 10 to 529 and rows 45 to 67.
    return QRect(QPoint(left - m_state.PageArea().left, top - m_state.PageArea().top),
                 QPoint(right - 1, top - m_state.PageArea().top + kTextHeight - 1));
}

void CContactsFormView::OnInitialUpdate() {
    PlacePageWindow(*this, m_state.PageArea());
    hide();
    m_title.Load(IDS_CONTACTS);
    // The title has to be loaded first, because LoadTexts builds the painted list with a copy of
    // it.
    LoadTexts();

    const int left = m_state.PageArea().left;
    const int top = m_state.PageArea().top;
    startButton.MoveTo(283 - left, 372 - top, 283 - left + 98, 372 - top + 32, true);
    startButton.SetBitmaps(IDB_PUSH_NORMAL, -1, IDB_PUSH_DISABLED);
    startButton.m_bmpPressed = IDB_PUSH_PRESSED;
    startButton.m_caption = LoadResString(IDS_START);
    startButton.SetStyle(SKIN_PUSH);
    startButton.setAccessibleName(startButton.m_caption);

    ConfigureOption(notSyncButton, 100, 290, 14);
    ConfigureOption(rePdaButton, 100, 326, 14);
    ConfigureOption(rePcButton, 100, 344, 21);
    notSyncButton.setAccessibleName(LoadResString(IDS_OPTION_NOT_SYNC));
    rePdaButton.setAccessibleName(LoadResString(IDS_OPTION_REPLACE_DEVICE));
    // This comes after the ConfigureOption calls, since each of them clears its button's checked
    // flag.
    CheckRememberedOption();
}

CSkinButton& CContactsFormView::OptionButton(int option) {
    switch (option) {
    case 1:
        return rePdaButton;
    case 2:
        return rePcButton;
    default:
        return notSyncButton;
    }
}

void CContactsFormView::CheckRememberedOption() {
    // rePC has no button the user can see, so it is not taken from the settings.
    const int remembered = CAppSettings().ContactsOption();
    // A remembered 2, or any other value but 1, checks the first option. The stored setting itself
    // stays as it is until an option is clicked.
    OptionButton(remembered == 1 ? 1 : 0).m_checked = true;
}

void CContactsFormView::ConfigureOption(CSkinButton& button, int left, int top, int size) {
    left -= m_state.PageArea().left;
    top -= m_state.PageArea().top;
    button.MoveTo(left, top, left + size, top + size, true);
    button.SetBitmaps(IDB_OPTION_NORMAL, IDB_OPTION_CHECKED, 0);
    button.m_caption.clear();
    button.SetStyle(SKIN_TOGGLE);
    button.m_checked = false;
}

void CContactsFormView::LoadTexts() {
    const CAppSettings settings;
    if (settings.Source() == CAppSettings::ContactSource::Outlook) {
        m_desktopName = LoadResString(IDS_OUTLOOK);
    } else {
        m_desktopName = QDir::toNativeSeparators(settings.VCardFolder());
    }
    // Built after m_desktopName is set, because PaintedTexts puts that name into the list.
    // Painting and the hit test in mouseReleaseEvent both read this list, so they agree on where
    // each text stands.
    m_painted = PaintedTexts();
}

// Fonts are created once per specification and then found by a linear search. The reference points
// into m_fonts, and a later call that appends may invalidate it, so use it at once, as the callers
// here do, rather than keep it.
const QFont& CContactsFormView::FontOf(const SkinFontSpec& spec) {
    for (const auto& [cached, font] : m_fonts) {
        if (cached == spec) {
            return font;
        }
    }
    m_fonts.append({spec, CreateSkinFont(spec)});
    return m_fonts.last().second;
}

void CContactsFormView::OnOptionClick(CSkinButton& button) {
    // Clicks on the painted labels arrive here without passing through a button, so disabling the
    // buttons does not stop them during a run; the busy check does.
    if (button.m_checked || m_state.Busy()) {
        return;
    }
    for (CSkinButton* each : {&notSyncButton, &rePdaButton, &rePcButton}) {
        each->m_checked = each == &button;
        each->update();
    }
    // CheckedOption reads the flags, so the loop above must have set them before the choice is
    // stored.
    CAppSettings().SetContactsOption(CheckedOption());
}

void CContactsFormView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QWidget::mouseReleaseEvent(event);
    }
    for (const PageText& text : m_painted) {
        // Only the area the glyphs take up reacts, not the whole text rectangle, which reaches far
        // to the right of a short label. The flags must match those in paintEvent for the two
        // areas to coincide.
        const QRect inked =
            QFontMetrics(FontOf(text.font)).boundingRect(text.rect, kTextFlags, text.text);
        // Texts are painted shifted by m_contentOffset, so the offset is taken off the mouse
        // position before comparing. An option of -1 marks text that selects nothing.
        if (text.option >= 0 && inked.contains(event->position().toPoint() - m_contentOffset)) {
            OnOptionClick(OptionButton(text.option));
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CContactsFormView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Space beyond the skin's page size is split evenly to centre the content; a smaller window
    // gives offset 0 rather than a negative one.
    const QSize grown = (size() - SKIN_PAGE_SIZE).expandedTo(QSize(0, 0));
    const QPoint offset(grown.width() / 2, grown.height() / 2);
    // The children already carry the previous offset, so only the difference is applied. Growing
    // by 100 pixels in width moves them 50 to the right; shrinking back to 60 extra gives an
    // offset of 30 and moves them by -20.
    const QPoint moved = offset - m_contentOffset;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->move(child->pos() + moved);
    }
    m_contentOffset = offset;
}

int CContactsFormView::CheckedOption() const {
    if (notSyncButton.m_checked) {
        return 0;
    }
    // With no flag set the answer would be 2, the replace-desktop policy, so one option must
    // always be checked. CheckRememberedOption sets the first one and OnOptionClick passes it on.
    return rePdaButton.m_checked ? 1 : 2;
}

int CContactsFormView::PolicyOfOption(int option) {
    switch (option) {
    case 1:
        return contacts::ConflictReplacePDA;
    case 2:
        return contacts::ConflictReplacePC;
    default:
        return contacts::ConflictNotSync;
    }
}

void CContactsFormView::SetButtonsEnabled(bool enabled) {
    for (CSkinButton* button : {&startButton, &notSyncButton, &rePdaButton, &rePcButton}) {
        button->setEnabled(enabled);
    }
}

void CContactsFormView::OnStartClick() {
    m_state.SetBusy(true);
    SetButtonsEnabled(false);
    option = CheckedOption();
    // The settings are read again so that the address book named on the page is the one configured
    // when the run starts.
    LoadTexts();
    update();
    const int policy = PolicyOfOption(option);
    const QPointer<QObject> page(this);
    try {
        StartWorker([this, page, policy] {
            const ContactSyncOutcome outcome = RunContactSync(m_client, policy, CAppSettings());
            {
                // The details text travels through this guarded member and only the result number
                // travels in the message. Storing comes before posting, so OnSyncDone finds the
                // text when the message arrives.
                const std::lock_guard lock(m_detailsMutex);
                m_details = outcome.details;
            }
            PostWindowMessage(page, WM_CONTACTS_SYNC_DONE, WPARAM(outcome.result), 0);
        });
    } catch (const std::system_error& error) {
        // Without a worker nothing ran: the page reports the failure and is
        // usable again at once.
        {
            const std::lock_guard lock(m_detailsMutex);
            m_details = QString::fromLocal8Bit(error.what());
        }
        // When creating the thread fails, m_worker has not been assigned, so OnSyncDone finds
        // nothing to join and can be called directly.
        OnSyncDone(contacts::SyncResultFailed);
    }
}

void CContactsFormView::StartWorker(std::function<void()> work) {
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // worker is joined first.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_worker = std::thread(std::move(work));
}

QString CContactsFormView::OutcomeMessage(int result, const QString& details) {
    unsigned id = IDS_SYNC_FAILED;
    if (result == contacts::SyncResultOK) {
        id = IDS_SYNC_SUCCESSFUL;
    } else if (result == contacts::SyncResultNotConnected) {
        id = IDS_NOT_CONNECTED;
    }
    const QString text = LoadResString(id);
    return details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
}

void CContactsFormView::OnSyncDone(int result) {
    // The worker posts its message as its last step, so this join waits only for the thread to
    // wind up.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    QString details;
    {
        const std::lock_guard lock(m_detailsMutex);
        // Swapping leaves m_details empty, so no text from this run can show up in the next
        // outcome.
        details.swap(m_details);
    }
    CResString caption;
    caption.LoadFrom(CStringModule::Own(), IDS_APP_TITLE);
    SkinMessageBox(OutcomeMessage(result, details), caption, 0);
    // The page stays busy with its buttons disabled until the message box has returned, so no
    // second run can start from behind it.
    m_state.SetBusy(false);
    SetButtonsEnabled(true);
}

bool CContactsFormView::event(QEvent* event) {
    if (event->type() != CWindowMessageEvent::EventType()) {
        return QWidget::event(event);
    }
    const auto& message = static_cast<const CWindowMessageEvent&>(*event);
    if (message.message == WM_CONTACTS_SYNC_DONE) {
        OnSyncDone(int(message.wParam));
    }
    return true;
}

SkinFontSpec CContactsFormView::TitleFont() const {
    return SkinFont(FW_BOLD, 18, 16);
}

SkinFontSpec CContactsFormView::LargeFont() const {
    return SkinFont(FW_BOLD, 20, 18);
}

SkinFontSpec CContactsFormView::SmallFont() const {
    return SkinFont(FW_BOLD, 16, 14);
}

QList<PageText> CContactsFormView::PaintedTexts() const {
    QList<PageText> texts;
    texts << PageText{
        m_title, TitleFont(), Qt::black,
        QRect(QPoint(98 - m_state.PageArea().left, 130 - m_state.PageArea().top),
              QPoint(183 - m_state.PageArea().left - 1, 152 - m_state.PageArea().top - 1))};
    for (const Line& line : kLines) {
        // The explanation names the address book the page synchronises with.
        const QString text = line.id == IDS_OUTLOOK ? m_desktopName : LoadResString(line.id);
        const int labelled = line.id == IDS_OPTION_NOT_SYNC ? 0 : -1;
        texts << PageText{text, line.font == Font::Large ? LargeFont() : SmallFont(),
                          line.white ? Qt::white : Qt::black,
                          MainToPage(line.left, line.top, kTextRight), labelled};
    }
    // Runs before the replace-device label is appended, so that label, which has its own two-line
    // layout below, is not wrapped here.
    WrapIntoBlankLines(texts);
    const QString option = LoadResString(IDS_OPTION_REPLACE_DEVICE);
    const int limit = 500 - (100 - m_state.PageArea().left);
    if (QFontMetrics(CreateSkinFont(SmallFont())).horizontalAdvance(option) > limit) {
        const QByteArray bytes = option.toLocal8Bit();
        const qsizetype split = SplitByte(bytes);
        // Both halves carry option 1, so a click on either line selects the same button.
        texts << PageText{QString::fromLocal8Bit(bytes.left(split)), SmallFont(), Qt::black,
                          MainToPage(120, 325, kTextRight), 1};
        texts << PageText{QString::fromLocal8Bit(bytes.mid(split)), SmallFont(), Qt::black,
                          MainToPage(118, 348, kTextRight), 1};
    } else {
        texts << PageText{option, SmallFont(), Qt::black,
                          MainToPage(118, 325, kWholeOptionTextRight), 1};
    }
    return texts;
}

void CContactsFormView::WrapIntoBlankLines(QList<PageText>& texts) const {
    for (qsizetype at = 0; at + 1 < texts.size(); ++at) {
        PageText& line = texts[at];
        PageText& below = texts[at + 1];
        const QFontMetrics metrics(CreateSkinFont(line.font));
        if (!below.text.trimmed().isEmpty() ||
            metrics.horizontalAdvance(line.text) <= line.rect.width()) {
            continue;
        }
        qsizetype cut = line.text.lastIndexOf(u' ');
        // Steps back from the last space until the part before it fits. If only "aaa bbb" of "aaa
        // bbb ccc" fits, the cut is 7, the line keeps "aaa bbb" and the next one gets "ccc".
        // Without a usable space the line is left whole.
        while (cut > 0 && metrics.horizontalAdvance(line.text.left(cut)) > line.rect.width()) {
            cut = line.text.lastIndexOf(u' ', cut - 1);
        }
        if (cut <= 0) {
            continue;
        }
        // The rest is copied before the line is truncated. The next pass looks at the filled line
        // in turn, so a long remainder can flow on into a further blank one.
        below.text = line.text.mid(cut + 1);
        below.font = line.font;
        below.colour = line.colour;
        below.rect.setLeft(line.rect.left());
        line.text.truncate(cut);
    }
}

void CContactsFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintPageBackground(painter);
    // The translation follows the background, so only the texts move, by the same offset
    // resizeEvent gives the buttons.
    painter.translate(m_contentOffset);
    for (const PageText& text : m_painted) {
        painter.setFont(FontOf(text.font));
        painter.setPen(text.colour);
        painter.drawText(text.rect, kTextFlags, text.text);
    }
}
