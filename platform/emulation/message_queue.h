// Private to the layer: what the thread's message queue (message_queue.cpp) takes from the
// backend's events and from DestroyWindow, and the key messages' parameters it carries.
#pragma once

#include "platform.h"

// Key messages' lParam: the Alt key was held.
constexpr LPARAM kKeyAltHeld = LPARAM{1} << 29;

// Queues an input message with Caps Lock's toggle as its event left it.
void EnqueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool capsLock);
// Queues WM_MOUSEMOVE; moves coalesce as Windows coalesces them: when the input waiting last is
// a move to the same window, it becomes this one (keeping its time).
void EnqueueMouseMove(HWND window, WPARAM wParam, LPARAM lParam, bool capsLock);

// Called by DestroyWindow: the window's posted and input messages are dropped.
void ForgetQueuedMessages(HWND window);
