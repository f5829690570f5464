// CBmpStatic: a static text drawn over the skin in a font and colour of its own.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

class CBmpStatic : public QLabel {
    Q_OBJECT
public:
    explicit CBmpStatic(QWidget* parent = nullptr);

    void SetTextColor(const QColor& colour);
    void SetBold(bool bold);
    // At most 31 characters of face are kept, as the font description holds.
    void SetFaceName(const QString& face);

    QColor TextColor() const { return m_textColour; }
    const QFont& FontDescription() const { return m_font; }

private:
    void RecreateFont();
    void Redraw();

    QColor m_textColour;
    QFont m_font;
};
