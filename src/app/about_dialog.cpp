#include "app/about_dialog.h"

#include "app/resources.h"

namespace corvane::app {

AboutDialog::AboutDialog(DialogPlatform& platform, DialogWindow* owner) : platform_(platform), owner_(owner) {}

int AboutDialog::DoModal() {
    // No handlers of its own: its button, Enter, Escape and the close box end it.
    const std::unique_ptr<DialogWindow> window = platform_.CreateDialogWindow(AboutDialogTemplate(), owner_);
    return window->RunModal();
}

} // namespace corvane::app
