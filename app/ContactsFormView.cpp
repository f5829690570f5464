// The contacts page's placement and title.
#include "ContactsFormView.h"

#include "Resources.h"
#include "Skin.h"

#include <QPainter>

// Places the page hidden and loads its title once; each repaint then draws that title over the
// skin background.
CContactsFormView::CContactsFormView(QWidget* parent) : QWidget(parent) {}

void CContactsFormView::OnInitialUpdate() {
    PlacePageWindow(*this);
    hide();
    m_title.Load(IDS_CONTACTS);
}

void CContactsFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintPageBackground(painter);
    painter.setPen(Qt::black);
    painter.setFont(CreateSkinFont(SkinFont(FW_BOLD, 18, 16)));
    // Subtracting g_pageRect's origin turns window coordinates into page ones; the box is 85 wide
    // and 22 high.
    const QRect title(98 - g_pageRect.left, 130 - g_pageRect.top, 183 - 98, 152 - 130);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
}
