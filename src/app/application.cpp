/*
 * Runs the main dialog to its end and then returns false.
 */
#include "app/application.h"

#include "app/main_dialog.h"

namespace corvane::app {

bool Application::InitInstance() {
    MainDialog dialog(platform_);
    dialog.DoModal();
    return false;
}

} // namespace corvane::app
