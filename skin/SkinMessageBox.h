// CSkinMessageBox: the skinned modal message box used for every prompt, and
// SkinMessageBox, its one-call form.
#pragma once

#include "skin/SkinButton.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

// Style bits, as the platform's message box takes them.
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;

// Codes a box ends with, which are also the ids of its buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDC_MESSAGE_TEXT = 1005;

class CSkinMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit CSkinMessageBox(QWidget* parent = nullptr);

    // Lays the box out for m_caption, m_message and m_flags.
    void InitDialog();
    // Initialises the box, runs it modally and answers the code that ended it.
    int DoModal();

    // The button with that id (IDOK, IDCANCEL, IDYES, IDNO), or nullptr.
    CSkinButton* Button(int id);
    QLabel& MessageText() { return m_text; }
    // The code of the Escape key and of the cancel command for these flags.
    int EscapeCode() const;
    // The button Enter takes unless the user moved to another: the safe answer,
    // No, on a question, OK otherwise.
    int DefaultCode() const;

    // Where the message goes for a text of that many bytes.
    static QRect MessageRect(qsizetype byteLength);
    // The open box whose caption is caption, or nullptr.
    static CSkinMessageBox* FindByCaption(const QString& caption);

    int m_bkBitmap = -1;
    QString m_caption;
    QString m_message;
    unsigned m_flags = 0;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowButton(CSkinButton& button, int normal, int hover, int left, int right);
    void CentreOverOwner();
    static void RestoreFocus(const QPointer<QWidget>& focus);
    // The code of the shown button that has the focus, or the default code.
    int FocusedOrDefaultCode() const;

    QLabel m_text;
    CSkinButton m_noButton;
    CSkinButton m_okButton;
    CSkinButton m_yesButton;
    CSkinButton m_cancelButton;
};

// Shows message in a skinned box with caption as its window text and the buttons
// and background of flags; answers the code that ended it.
int SkinMessageBox(const QString& message, const QString& caption, unsigned flags);
