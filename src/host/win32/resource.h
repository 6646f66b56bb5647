#pragma once

// Program icon; also the main window class's icon.
#define IDI_APP_ICON 101
