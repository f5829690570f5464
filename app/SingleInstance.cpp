// The single-instance channel: a user-only local socket, reclaimed when the
// instance that made it is gone.
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr int kAnswerMilliseconds = 3000;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

} // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent) {
    // The runtime folder belongs to the user alone (Qt creates it with mode 0700
    // and checks its owner).
    m_path = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
}

bool CSingleInstance::Claim() {
    // Listening would replace a socket that is in use, so ask first whether anyone
    // answers on it.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(kAnswerMilliseconds)) {
        return false;
    }
    // Nobody answers: any socket there was left behind by an instance that ended.
    QLocalServer::removeServer(m_path);
    return m_server.listen(m_path);
}

bool CSingleInstance::AskFirstToShow() {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kAnswerMilliseconds)) {
        return false;
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerMilliseconds)) {
        return false;
    }
    socket.waitForDisconnected(kAnswerMilliseconds);
    return true;
}

void CSingleInstance::OnConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->canReadLine() && socket->readLine() == kShowRequest) {
                emit showRequested();
                socket->disconnectFromServer();
            }
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}
