#include "dialogs/OptDlg.h"
#include "settings/Settings.h"

namespace qlx {

void TOptDialog::Button1Click(TComponent&) {
    // A write that fails raises the settings file's error before Close: the
    // dialog stays open, the error box tells why, and the user may press OK
    // again or leave by the close box.
    SaveSettings(WorkingSettings);
    Close();
}

}  // namespace qlx
