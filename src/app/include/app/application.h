// The application object: shows the main dialog and ends the program with it.
#pragma once

#include "app/dialog_window.h"

namespace corvane::app {

class Application {
public:
    explicit Application(DialogPlatform& platform) : platform_(platform) {}

    // Runs the main dialog modally. Returns false: the program ends when the
    // dialog has ended, with no message loop of its own.
    bool InitInstance();

private:
    DialogPlatform& platform_;
};

} // namespace corvane::app
