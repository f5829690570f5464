// The transfer page's layout and painting. Positions are main-window client
// coordinates; the page subtracts its own corner.
#include "TransferFormView.h"

#include "Resources.h"

#include <QLocale>
#include <QPainter>

namespace {

constexpr int kActionRowTop = 120;
constexpr int kActionRowHeight = 32;
constexpr int kActionRowRight = 592;
constexpr int kTitleRightLimit = 150;

} // namespace

CTransferFormView::CTransferFormView(QWidget* parent)
    : QWidget(parent), pcPane(this), devicePane(this), hddButton(this), sdCardButton(this),
      copyToDeviceButton(this), copyToPcButton(this), renameButton(this), deleteButton(this),
      cancelButton(this), newFolderButton(this), progress(this), freeSpaceLabel(this),
      freeSpaceValue(this) {}

void CTransferFormView::PlaceControl(QWidget& control, int left, int top, int width, int height) {
    control.setGeometry(left - g_pageRect.left, top - g_pageRect.top, width, height);
}

void CTransferFormView::OnInitialUpdate() {
    PlacePageWindow(*this);
    hide();
    pcLabel = QStringLiteral(": : ") + LoadResString(IDS_PC);
    deviceLabel = QStringLiteral(": : ") + LoadResString(IDS_KIVO_DEVICE);

    const QString freeSpace = LoadResString(IDS_FREE_SPACE);
    freeSpaceLabel.setText(freeSpace);
    freeSpaceLabel.SetFaceName(QStringLiteral("Ms Sans Serif"));
    if (freeSpace.size() > 10)
        PlaceControl(freeSpaceLabel, 289, 325, 80, 32);
    else
        PlaceControl(freeSpaceLabel, 289, 334, 80, 16);
    PlaceControl(freeSpaceValue, 289, 358, 75, 16);
    freeSpaceValue.setText(QStringLiteral("N/A"));
    for (CBmpStatic* text : {&freeSpaceLabel, &freeSpaceValue}) {
        text->SetBold(false);
        text->SetTextColor(Qt::white);
    }

    PlaceControl(pcPane, 96, 199, 192, 193);
    PlaceControl(devicePane, 364, 199, 192, 193);
    PlaceControl(progress, 138, 403, 381, 10);
    progress.setRange(0, 100);
    progress.setValue(0);
    progress.setTextVisible(false);

    for (CSkinButton* arrow : {&copyToDeviceButton, &copyToPcButton}) {
        arrow->SetStyle(SKIN_PUSH);
        arrow->SetBitmaps(IDB_ARROW_NORMAL, -1, IDB_ARROW_DISABLED);
        arrow->m_bmpPressed = IDB_ARROW_PRESSED;
    }
    copyToDeviceButton.m_caption = QStringLiteral(">>");
    copyToPcButton.m_caption = QStringLiteral("<<");
    PlaceControl(copyToDeviceButton, 300, 214, 53, 40);
    PlaceControl(copyToPcButton, 300, 280, 53, 40);
    LayOutActionRow();

    hddButton.SetStyle(SKIN_TOGGLE);
    hddButton.SetBitmaps(IDB_HDD_NORMAL, IDB_HDD_CHECKED, IDB_HDD_DISABLED);
    sdCardButton.SetStyle(SKIN_TOGGLE);
    sdCardButton.SetBitmaps(IDB_CARD_NORMAL, IDB_CARD_CHECKED, IDB_CARD_DISABLED);
    PlaceControl(hddButton, 512, 162, 33, 33);
    PlaceControl(sdCardButton, 557, 162, 33, 33);
    cardChosen = false;
    hddChosen = true;
    hddButton.m_checked = true;
    sdCardButton.m_checked = false;

    cardFree = 0;
    hddFree = 0;
    cardPresent = false;
    pcPane.Init(0, QString(), QString());
    devicePane.Init(1, QString::fromLatin1(g_categoryFolder),
                    QString::fromLatin1(g_categoryFolder));
}

// Right to left from x 592: New Folder, Cancel, Delete, Rename. A caption of 12 or
// more characters takes the wide button.
void CTransferFormView::LayOutActionRow() {
    const std::pair<CSkinButton*, unsigned> row[] = {{&newFolderButton, IDS_NEW_FOLDER_BUTTON},
                                                     {&cancelButton, IDS_CANCEL},
                                                     {&deleteButton, IDS_DELETE},
                                                     {&renameButton, IDS_RENAME}};
    int right = kActionRowRight;
    for (auto [button, caption] : row) {
        button->m_caption = LoadResString(caption);
        const bool wide = button->m_caption.size() >= 12;
        const int width = wide ? 113 : 98;
        if (wide && button == &newFolderButton)
            right = kActionRowRight + 1;
        button->SetStyle(SKIN_PUSH);
        if (wide) {
            button->SetBitmaps(IDB_WIDE_PUSH_NORMAL, -1, IDB_WIDE_PUSH_DISABLED);
            button->m_bmpPressed = IDB_WIDE_PUSH_PRESSED;
        } else {
            button->SetBitmaps(IDB_PUSH_NORMAL, -1, IDB_PUSH_DISABLED);
            button->m_bmpPressed = IDB_PUSH_PRESSED;
        }
        PlaceControl(*button, right - width, kActionRowTop, width, kActionRowHeight);
        right -= width;
    }
    m_titleRight = std::min(right, kTitleRightLimit);
}

void CTransferFormView::RefreshAll() {
    RefreshPcPane();
    QueryFreeSpace();
    ShowFreeSpace();
    RefreshDevicePane();
}

void CTransferFormView::RefreshPcPane() {}

void CTransferFormView::RefreshDevicePane() {}

void CTransferFormView::QueryFreeSpace() {}

void CTransferFormView::ShowFreeSpace() {
    const std::uint64_t bytes = cardChosen ? cardFree : hddFree;
    freeSpaceValue.setText(bytes ? QLocale::c().formattedDataSize(static_cast<qint64>(bytes))
                                 : QStringLiteral("N/A"));
}

void CTransferFormView::UpdateControls(bool enable) {
    EnableActions(enable);
    hddButton.setEnabled(enable);
    sdCardButton.setEnabled(enable && cardPresent);
    devicePane.setEnabled(enable);
}

void CTransferFormView::EnableActions(bool enable) {
    for (CSkinButton* button : {&renameButton, &deleteButton, &cancelButton, &newFolderButton,
                                &copyToDeviceButton, &copyToPcButton})
        button->setEnabled(enable);
}

void CTransferFormView::FinishRename(int) {}

void CTransferFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintPageBackground(painter);
    const QPoint corner(g_pageRect.left, g_pageRect.top);

    painter.setPen(Qt::black);
    painter.setFont(CreateSkinFont(SkinFont(FW_BOLD, 16, 14)));
    const QRect title(QPoint(65, 130) - corner, QPoint(m_titleRight, 152) - corner);
    painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, pageTitle);

    painter.setPen(Qt::white);
    painter.setFont(CreateSkinFont(SkinFont(FW_BOLD, 15, 15)));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    painter.drawText(QRect(QPoint(96, 179) - corner, QPoint(246, 199) - corner), flags, pcLabel);
    painter.drawText(QRect(QPoint(364, 179) - corner, QPoint(514, 199) - corner), flags,
                     deviceLabel);
}
