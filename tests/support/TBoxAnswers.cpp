/*
 * Installs a modal-box watch that skips the progress form and handles each other box: it records
 * the box, reports it, then presses ConfirmKey for a confirmation and Enter for anything else.
 */
#include "tests/support/TBoxAnswers.h"

#include <QTest>

TBoxAnswers::TBoxAnswers(int ConfirmKey, TReporter Report)
    : FWatch(
          [this, ConfirmKey, Report = std::move(Report)](QWidget* box) {
              const TShownBox seen = TShownBox::Of(box);
              shown.push_back(seen);
              if (Report)
                  Report(seen, box);
              QTest::keyClick(box, static_cast<Qt::Key>(seen.IsConfirmation() ? ConfirmKey : Qt::Key_Return));
          },
          {QStringLiteral("ProgressForm")})
{
}
