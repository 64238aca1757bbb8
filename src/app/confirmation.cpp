// The dialog layer's question box, the same in every backend.
#include "app/dialog_window.h"
#include "app/resources.h"

namespace corvane::app {

bool DialogPlatform::Confirm(DialogWindow& owner, const std::string& question, const std::string& yes,
                             const std::string& no) {
    const std::unique_ptr<DialogWindow> box =
        CreateDialogWindow(ConfirmationTemplate(owner.Template().caption, question, yes, no), &owner);
    return box->RunModal() == kIdOk;
}

} // namespace corvane::app
