/*
 * Shows the converter's dialog modally and returns false once it has closed.
 */
#include "app/corvane2wav_app.h"

#include "app/corvane2wav_dlg.h"

namespace corvane::app {

bool CCorvane2WavApp::InitInstance() {
    CCorvane2WavDlg dialog(platform_);
    dialog.DoModal();
    return false;
}

} // namespace corvane::app
