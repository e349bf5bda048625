/*
 * Default host behaviour for a grid with no program host. Confirm always answers Cancel, Beep uses
 * the application's beep, and ShowError rethrows the captured exception to write its message to
 * the log. Guarded runs an action and passes any escaping exception to the virtual ShowError, so a
 * program's override shows it.
 */
#include "grid/TDBGridHost.h"

#include "ibclient/base/Exception.h"

#include <QApplication>
#include <QtGlobal>

TDBGridHost::~TDBGridHost() = default;

bool TDBGridHost::Confirm(QWidget*, const QString&)
{
    return false;
}

void TDBGridHost::Beep()
{
    QApplication::beep();
}

void TDBGridHost::ShowError(QObject*, std::exception_ptr Error) noexcept
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& e) {
        qWarning("%s", qUtf8Printable(e.Message()));
    } catch (...) {
        // Anything that is not an Exception has no message to log, so only a fixed line is
        // written.
        qWarning("TDBGrid: an error could not be shown");
    }
}

void TDBGridHost::Guarded(QObject* Sender, const std::function<void()>& Work) noexcept
{
    try {
        Work();
    } catch (...) {
        ShowError(Sender, std::current_exception());
    }
}
