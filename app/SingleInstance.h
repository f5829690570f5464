// CSingleInstance: makes sure one instance of the program runs per user. The first
// listens on a local socket of the user's own; a later one asks it to show its
// window and leaves.
#pragma once

#include <QLocalServer>
#include <QObject>

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the instance name; the socket lies in the user's private runtime folder.
    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);

    // True when this is the first instance, which from now on hears later ones.
    bool Claim();
    // Asks the first instance to show its window; true when it got the request.
    bool AskFirstToShow();
    QString SocketPath() const { return m_path; }

signals:
    void showRequested();

private:
    void OnConnection();

    QString m_path;
    QLocalServer m_server;
};
