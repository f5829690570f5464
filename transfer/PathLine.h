// CPathLine: one line over a pane that shows the folder the pane lists. A path
// too long for the line is cut at its start, so the deepest folders stay in
// sight, and then shows whole in the line's tooltip.
#pragma once

#include <QString>
#include <QWidget>

class CPathLine : public QWidget {
    Q_OBJECT
public:
    explicit CPathLine(QWidget* parent = nullptr);

    void SetPath(const QString& path);
    const QString& Path() const { return m_path; }
    // The text the line shows: the path, or its end behind an ellipsis.
    QString ShownText() const;
    bool PathCut() const { return ShownText() != m_path; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect TextRect() const;
    void UpdateTip();

    QString m_path;
};
