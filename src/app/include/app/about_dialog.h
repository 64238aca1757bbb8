// The About box (template 100): the program's name, its version and a link
// to the download page.
#pragma once

#include "app/dialog_window.h"

namespace corvane::app {

class AboutDialog {
public:
    AboutDialog(DialogPlatform& platform, DialogWindow* owner);

    // Shows the box modally over its owner; its result.
    int DoModal();

private:
    DialogPlatform& platform_;
    DialogWindow* owner_;
};

} // namespace corvane::app
