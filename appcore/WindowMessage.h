// Window messages between the program's windows and the threads that report to
// them: the message ids, the copy-data record, and posting and sending a message.
#pragma once

#include "platform/WinTypes.h"

#include <QEvent>
#include <QPointer>
#include <cstdint>

using UINT = unsigned;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_COPYDATA = 0x004A;
// Posted by the device client: wParam bytes done, lParam percent.
inline constexpr UINT WM_TRANSFER_PROGRESS = WM_USER + 0x1FE;
// Sent by the device client: wParam the error code.
inline constexpr UINT WM_DEVICE_ERROR = WM_USER + 0x9D;
// The tray icon's notification: wParam icon id, lParam mouse message.
inline constexpr UINT WM_TRAY_NOTIFY = WM_USER + 0x64;
// From the file list control: a pane was clicked, a pane was scrolled.
inline constexpr UINT WM_LIST_ACTIVATED = WM_USER + 0x6C;
inline constexpr UINT WM_LIST_SCROLLED = WM_USER + 0x9C;
// Posted by the contacts page's sync worker: wParam the result.
inline constexpr UINT WM_CONTACTS_SYNC_DONE = WM_USER + 0x6D;

// What WM_COPYDATA's lParam points to.
struct COPYDATASTRUCT {
    std::uintptr_t dwData;
    DWORD cbData;
    const void* lpData;
};

// A window message as a Qt event; windows handle it in their event().
class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam);

    static QEvent::Type EventType();

    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Queues the message for target's thread and returns at once. Nothing happens when
// target is null or gone.
void PostWindowMessage(const QPointer<QObject>& target, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers the message on target's thread and returns when target has handled it:
// directly on that thread, and from any other thread by waiting for it. Nothing
// happens when target is null or gone; a target destroyed while the sender waits
// releases the sender.
void SendWindowMessage(const QPointer<QObject>& target, UINT message, WPARAM wParam, LPARAM lParam);
