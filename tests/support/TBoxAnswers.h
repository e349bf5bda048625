// TBoxAnswers: the one way a test (or a helper process) answers the boxes
// the window shows while a call runs. The confirmation of a rewrite gets the
// key the caller chooses, every other box Enter; each box is recorded, and
// handed to the caller's reporter if it gave one. The progress box of a long
// walk is not a question: it is left alone, for the test to drive if it
// wants to.
#pragma once

#include "tests/support/ModalWatch.h"
#include "tests/support/TShownBox.h"

#include <functional>
#include <vector>

class TBoxAnswers {
public:
    // Told of each box before it is answered: what it shows, and the box.
    using TReporter = std::function<void(const TShownBox&, QWidget*)>;

    explicit TBoxAnswers(int ConfirmKey = Qt::Key_Y, TReporter Report = {});

    TBoxAnswers(const TBoxAnswers&) = delete;
    TBoxAnswers& operator=(const TBoxAnswers&) = delete;

    std::vector<TShownBox> shown;

private:
    ModalWatch FWatch;
};
