// TApplicationGridHost: the program's answers to what the grid asks of it.
// The grid's questions become the program's message boxes (a confirmation
// box, OK and Cancel), its errors go to the application's error display,
// and its beep is the desktop's. The window gives its grid one at start-up;
// tests that hold a grid as the window does give it one too.
#pragma once

#include "grid/TDBGridHost.h"

class TApplicationGridHost : public TDBGridHost {
public:
    bool Confirm(QWidget* Grid, const QString& Question) override;
    void ShowError(QObject* Sender, std::exception_ptr Error) noexcept override;
};
