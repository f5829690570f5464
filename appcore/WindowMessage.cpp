// Posting and sending window messages as Qt events.
#include "appcore/WindowMessage.h"

#include <QCoreApplication>
#include <QThread>

CWindowMessageEvent::CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}

QEvent::Type CWindowMessageEvent::EventType() {
    // The static is set on the first call only, so every event shares one registered type.
    // Registering on each call would give each event a new type that no receiver could recognise.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(const QPointer<QObject>& target, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    if (QObject* receiver = target.data()) {
        // The event must come from the heap: Qt's queue takes ownership and deletes it after
        // delivery.
        QCoreApplication::postEvent(receiver, new CWindowMessageEvent(message, wParam, lParam));
    }
}

void SendWindowMessage(const QPointer<QObject>& target, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    QObject* receiver = target.data();
    if (!receiver) {
        return;
    }
    auto deliver = [receiver, message, wParam, lParam] {
        CWindowMessageEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(receiver, &event);
    };
    // Waiting on the receiver's own thread would deadlock, since that thread could never run the
    // queued call.
    if (receiver->thread() == QThread::currentThread()) {
        deliver();
    } else {
        QMetaObject::invokeMethod(receiver, deliver, Qt::BlockingQueuedConnection);
    }
}
