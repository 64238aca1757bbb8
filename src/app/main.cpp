// corvane2wav-gui: the dialog application.
#include "app/application.h"
#include "app/qt_dialog_window.h"
#include "platform/file_size_limit.h"
#include "platform/open_files.h"

int main(int argc, char** argv) {
    // A run with many jobs holds many files open at once.
    corvane::platform::RaiseOpenFileLimit();
    // A file-size limit fails the file under way, not the whole run.
    corvane::platform::FailWritesPastFileSizeLimit();
    corvane::app::QtDialogPlatform platform(argc, argv);
    corvane::app::Application app(platform);
    app.InitInstance();
    return 0;
}
