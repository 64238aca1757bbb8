// corvane2wav-gui for Windows: the dialog application on the Win32 backend.
#include <windows.h>

#include "app/application.h"
#include "app/win32_dialog_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The system's restart manager may restart the program.
    RegisterApplicationRestart(nullptr, 0);
    corvane::app::Win32DialogPlatform platform;
    corvane::app::Application app(platform);
    app.InitInstance();
    return 0;
}
