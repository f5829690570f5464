// The values the main window shares with the pages it hosts.
#pragma once

#include <atomic>

// A rectangle as the window system gives it: right and bottom lie just outside.
struct PageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The page area in main-window client coordinates; every page places itself there.
extern PageRect g_pageRect;
// The device folder of the current file category on the device's own storage.
extern const char* g_categoryFolder;
// A page runs a long operation; the main window neither polls nor switches pages.
// Pages set it from worker threads too, hence atomic.
extern std::atomic<bool> g_busy;
// The link state the main window last acted on.
extern bool g_deviceConnected;
// The result of the last device ping.
extern bool g_linkUp;
// Poll timer ticks so far, and every how many ticks a ping is made.
extern int g_pollTick;
extern int g_pollEvery;

// Sets g_pageRect from the main window's client size: 60 in from the left, 35 from
// the top, 50 from the right and 45 from the bottom.
void SetPageRectFromClient(int clientWidth, int clientHeight);
