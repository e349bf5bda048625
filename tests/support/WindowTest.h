// WindowTest: the main window under test, driven as the operator drives it:
// text typed into its boxes, clicks on its buttons, and answers given in the
// boxes it shows (TBoxAnswers). What the database holds is read through a
// second connection of the test's own (TOtherProgram).
#pragma once

#include "app/TApplication.h"
#include "app/TForm1.h"
#include "grid/TDBGrid.h"
#include "ibclient/dataset/TDataSource.h"
#include "ibclient/dataset/TField.h"
#include "ibclient/ibdataset/TIBDataSet.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBTransaction.h"
#include "tests/support/FixtureDatabase.h"
#include "tests/support/ModalWatch.h"
#include "tests/support/TBoxAnswers.h"
#include "tests/support/TOtherProgram.h"
#include "tests/support/TRewriteRule.h"
#include "tests/support/TShownBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Makes the grid's current column the one that shows FieldName, with the
// keys an operator presses (Home, then Right), so that a test names the cell
// it works in rather than its place among the columns.
void GoToColumn(TDBGrid& grid, const QString& fieldName);

// What a press of a rewrite button left: the boxes shown and the paths
// stored afterwards (EXTFILE of every row, by AUTOID).
struct TRewriteRun {
    std::vector<TShownBox> boxes;
    QStringList stored;
    bool operator==(const TRewriteRun&) const = default;
};

void PrintTo(const TRewriteRun& run, std::ostream* os);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A copy of a fixture database in the test's folder.
    QString Database(const QStringList& scripts = FixtureDatabase::kPatient,
                     const QString& name = QStringLiteral("Pazienti.fdb"));
    // Types a path into the path box and presses "Apri Database". Unless the
    // test watches for boxes itself, a box shown meanwhile (an error the
    // test did not expect) fails the test at once with its text, and is
    // closed so that the test goes on instead of waiting for an answer.
    void Open(const QString& path);
    // Presses a button, answering its boxes; answers what was shown.
    std::vector<TShownBox> Press(QPushButton* button, int confirmKey = Qt::Key_Y);
    // Presses a rewrite button as Press does, then reads the paths stored
    // in the database the window has open.
    TRewriteRun Rewrite(QPushButton* button, int confirmKey = Qt::Key_Y);
    TIBDataSet& DataSet() { return *form->IBDataSet1; }

    // The boxes of a rewrite that ran to its end: the confirmation, then
    // "Finito!". The window counts the rows it rewrites but shows no count
    // then; what a rewrite did is told by the paths stored.
    static std::vector<TShownBox> Completed();
    // The same, with the paths stored afterwards, for Rewrite().
    static TRewriteRun Completed(const QStringList& stored);
    // The boxes of a rewrite that an error stopped: the confirmation, then
    // the error. Answers the error's text, or fails the test and answers
    // nothing when the boxes were others.
    static QString StoppedByError(const std::vector<TShownBox>& shown);

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
};
