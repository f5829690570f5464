// The values the main window shares with its pages, with their initial values.
#include "appcore/SharedState.h"

PageRect g_pageRect;
const char* g_categoryFolder = "\\My Flash Disk\\MP3\\";
std::atomic<bool> g_busy = false;
bool g_deviceConnected = false;
bool g_linkUp = false;
int g_pollTick = 0;
int g_pollEvery = 1;

void SetPageRectFromClient(int clientWidth, int clientHeight) {
    g_pageRect = {60, 35, clientWidth - 50, clientHeight - 45};
}
