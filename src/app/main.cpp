// corvane2wav-gui: the dialog application.
#include "app/application.h"
#include "app/qt_dialog_window.h"

int main(int argc, char** argv) {
    corvane::app::QtDialogPlatform platform(argc, argv);
    corvane::app::Application app(platform);
    app.InitInstance();
    return 0;
}
