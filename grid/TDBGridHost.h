// TDBGridHost: what the grid asks of the program it stands in. The grid
// knows nothing of the program's boxes or its error display; it asks its
// host to put a question to the operator, to sound the beep and to show an
// error that escaped an operator's action. The program hands each grid a
// host of its own (TDBGrid::SetHost); until then the grid uses this one,
// which needs no program: it asks no question and so keeps the row, and
// writes errors to the log.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QObject;
class QWidget;

class TDBGridHost {
public:
    TDBGridHost() = default;
    virtual ~TDBGridHost();
    TDBGridHost(const TDBGridHost&) = delete;
    TDBGridHost& operator=(const TDBGridHost&) = delete;

    // Puts a question to the operator with the buttons OK and Cancel, OK
    // the default; true unless the answer is Cancel (Esc and the close box
    // answer Cancel). With no one to ask, the answer is Cancel.
    virtual bool Confirm(QWidget* Grid, const QString& Question);
    // Sounds the desktop's default beep.
    virtual void Beep();
    // Shows an error that escaped an operator's action on Sender; never
    // throws.
    virtual void ShowError(QObject* Sender, std::exception_ptr Error) noexcept;

    // Runs an operator's action on Sender and shows an error that escapes
    // it: nothing unwinds through the toolkit's event handling.
    void Guarded(QObject* Sender, const std::function<void()>& Work) noexcept;
};
