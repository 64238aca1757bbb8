// corvane2wav-gui: the dialog application.
#include "app/application.h"
#include "app/qt_dialog_window.h"
#include "platform/open_files.h"

int main(int argc, char** argv) {
    // A run with many jobs holds many files open at once.
    corvane::platform::RaiseOpenFileLimit();
    corvane::app::QtDialogPlatform platform(argc, argv);
    corvane::app::Application app(platform);
    app.InitInstance();
    return 0;
}
