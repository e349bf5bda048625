// Under an Italian locale (the test runs with LANG=it_IT.UTF-8) the
// toolkit's own dialogs speak Italian, while every text of the program
// itself (box captions, button captions, the error box) stays as it is.
#include "app/MessageDialog.h"
#include "app/TApplication.h"
#include "app/TOpenDialog.h"
#include "ibclient/base/Exception.h"
#include "tests/support/ModalWatch.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs at static initialisation, so the file dialog's settings go to test-mode locations from the
// first test on.
const bool kTestSettings = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

// The texts of a window's buttons (access-key marks removed) and labels.
QStringList ButtonTexts(QWidget* window)
{
    QStringList texts;
    // Buttons without text are skipped. The '&' marks are removed from a copy, so a button reading
    // "&Apri" compares equal to "Apri".
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            texts.append(button->text().remove(QLatin1Char('&')));
    return texts;
}

QStringList LabelTexts(QWidget* window)
{
    QStringList texts;
    // Every label is kept, including empty ones.
    for (QLabel* label : window->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

TEST(ToolkitTranslation, TheFileDialogSpeaksTheUsersLanguage)
{
    // The Italian checks below mean nothing unless the process runs under an Italian locale with
    // the toolkit's translations loaded.
    ASSERT_EQ(QLocale().language(), QLocale::Italian) << "run with LANG=it_IT.UTF-8";
    ASSERT_TRUE(Application->ToolkitTranslated());
    QStringList buttons, labels;
    ModalWatch watch([&](QWidget* dialog) {
        buttons = ButtonTexts(dialog);
        labels = LabelTexts(dialog);
        // Escape ends the dialog, so Execute must answer false.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    TOpenDialog dialog(nullptr);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Apri"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Annulla"))) << buttons.join(u'|').toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("Open")));
    EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Cerca in:"))) << labels.join(u'|').toStdString();
}

TEST(ToolkitTranslation, TheProgramsOwnTextsStay)
{
    struct Shown {
        QString caption;
        QStringList buttons;
    };
    std::vector<Shown> shown;
    // Each box is recorded in the order shown, then closed with Escape so the next call can go
    // ahead.
    ModalWatch watch([&](QWidget* box) {
        shown.push_back({box->windowTitle(), ButtonTexts(box)});
        QTest::keyClick(box, Qt::Key_Escape);
    });
    MessageDialog(QStringLiteral("Avviare la conversione dei percorsi delle immagini?"), mtConfirmation,
                  {mbYes, mbNo}, 0);
    MessageDialog(QStringLiteral("Cancellare il record?"), mtConfirmation, {mbOK, mbCancel}, 0);
    ShowNotice(QStringLiteral("Finito!"));
    Application->ShowException(EDatabaseError(QStringLiteral("Database name is missing")));
    // One entry per call: two message dialogs, the notice and the error box.
    ASSERT_EQ(shown.size(), 4u);
    // The captions and buttons stay in English under the Italian locale. The error box carries the
    // application's title as its caption.
    EXPECT_EQ(shown[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(shown[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(shown[1].buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_EQ(shown[2].buttons, (QStringList{"OK"}));
    EXPECT_EQ(shown[3].caption, ApplicationTitle());
    EXPECT_EQ(shown[3].buttons, (QStringList{"OK"}));
}

} // namespace
