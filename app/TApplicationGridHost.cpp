#include "app/TApplicationGridHost.h"

#include "app/MessageDialog.h"
#include "app/TApplication.h"

bool TApplicationGridHost::Confirm(QWidget*, const QString& Question)
{
    return MessageDialog(Question, mtConfirmation, {mbOK, mbCancel}, 0) != mrCancel;
}

void TApplicationGridHost::ShowError(QObject* Sender, std::exception_ptr Error) noexcept
{
    // Without the application object (a grid in a plain widget program) the
    // error goes to the log, as the grid's own host would write it.
    if (!Application) {
        TDBGridHost::ShowError(Sender, Error);
        return;
    }
    try {
        Application->HandleException(Sender, Error);
    } catch (...) {
        TDBGridHost::ShowError(Sender, std::current_exception());
    }
}
