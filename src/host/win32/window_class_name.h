#pragma once

// The class of the main window. The application finds its window with
// FindWindowW by this name, so both sides must use this one string.
constexpr wchar_t kMainWindowClassName[] = L"ZELVO_WIN32_WINDOW";
