// corvane2wav-gui: the dialog application.
#include "app/corvane2wav_app.h"
#include "app/qt_dialog_window.h"

int main(int argc, char** argv) {
    corvane::app::QtDialogPlatform platform(argc, argv);
    corvane::app::CCorvane2WavApp app(platform);
    app.InitInstance();
    return 0;
}
