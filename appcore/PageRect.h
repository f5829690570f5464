// PageRect: the area of the main window where every page is placed.
#pragma once

// A rectangle as the window system gives it: right and bottom lie just outside.
struct PageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }

    // The page area of a main window of this client size: 60 in from the left, 35
    // from the top, 50 from the right and 45 from the bottom.
    static PageRect OfClient(int clientWidth, int clientHeight) {
        return {60, 35, clientWidth - 50, clientHeight - 45};
    }

    friend bool operator==(const PageRect&, const PageRect&) = default;
};
