// The two rewrite commands driven through the window: which rows they
// touch, what each path becomes, one update and one commit per changed
// row, and where a failing row stops the walk.
#include "tests/support/WindowTest.h"

#include "app/ImageStatements.h"
#include "app/TForm1.h"
#include "app/TPrefixRewrite.h"
#include "tests/support/ClientCalls.h"

namespace {

// Fixture for the rewrite tests: each test builds its own database from fixture scripts, opens it
// in the window, and compares what the rewrite leaves stored against the expected path lists.
class WindowRewrite : public WindowTest {
protected:
    // Any failed ASSERT here ends only this helper, so later checks in the calling test still run
    // against an inactive record set.
    void OpenRewriteRows(const QStringList& scripts = FixtureDatabase::kRewriteRows)
    {
        path = Database(scripts);
        Open(path);
        ASSERT_TRUE(DataSet().Active());
    }
    // Reads the stored paths through TOtherProgram rather than the window's record set; a null
    // path comes back as the text "<null>", as the expected lists show.
    QStringList Stored() { return TOtherProgram::Stored(path); }
    QString path;
};

// Expected paths in row order: index 5 holds the empty path and index 6 the one stored in
// capitals, which several tests edit by index.
const QStringList& kOriginal = FixtureDatabase::kRewriteRowsPaths;
const QStringList& kRewritten = FixtureDatabase::kRewriteRowsRewritten;

TEST_F(WindowRewrite, TheDefaultsRewriteThePathsThatBeginWithTheSearchText)
{
    OpenRewriteRows();
    TClientCalls calls;
    EXPECT_EQ(Rewrite(form->Button2), Completed(kRewritten));
    // Each changed row: one update that says whether it found the row, one commit.
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 2);
    // No plain execute calls at all, so every update goes through isc_dsql_execute2, the call that
    // can return a row saying whether the update found its target.
    EXPECT_EQ(calls.Count("isc_dsql_execute"), 0);
    // Reopened on the first row, showing the paths as stored.
    EXPECT_TRUE(DataSet().Active());
    EXPECT_EQ(DataSet().RecNo(), 1);
    EXPECT_EQ(DataSet().FieldByName(QStringLiteral("EXTFILE"))->AsString(), QStringLiteral(":immagini:2003\\p.jpg"));
}

TEST_F(WindowRewrite, PressingTwiceChangesNothingTheSecondTimeButStillFinishes)
{
    OpenRewriteRows();
    Press(form->Button2);
    // Snapshot after the first run; the second run must report exactly these paths and commit
    // nothing, since no row changes again.
    const QStringList once = Stored();
    TClientCalls calls;
    EXPECT_EQ(Rewrite(form->Button2), Completed(once));
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 0);
}

TEST_F(WindowRewrite, AnsweringNoReadsNoRow)
{
    // Recording starts before opening, then Reset drops the open's calls, so only calls made after
    // the confirmation is answered are counted.
    TClientCalls calls;
    OpenRewriteRows();
    DataSet().MoveBy(2);
    calls.Reset();
    // Key_N answers the confirmation with No; the run must then show no further box.
    const auto shown = Press(form->Button2, Qt::Key_N);
    ASSERT_EQ(shown, std::vector<TShownBox>{TShownBox::Confirmation()});
    // The question alone, as the window words it.
    EXPECT_EQ(shown[0].text, QLatin1String(TForm1::kConfirmation));
    // The record set neither read again nor walked, nothing written.
    const QString select = ImageStatements::kSelect.join(u'\n');
    // The select may run through either execute call, so both are counted against its text.
    EXPECT_EQ(calls.Count("isc_dsql_execute", select) + calls.Count("isc_dsql_execute2", select), 0);
    EXPECT_EQ(calls.Count("isc_dsql_fetch", select), 0);
    EXPECT_EQ(calls.Count("isc_dsql_execute2", QStringLiteral("update")), 0);
    EXPECT_EQ(calls.Count("isc_dsql_execute2", QStringLiteral("execute block")), 0);
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 0);
    EXPECT_EQ(DataSet().RecNo(), 3);
    EXPECT_EQ(Stored(), kOriginal);
}

TEST_F(WindowRewrite, TheSearchTextIsCaseSensitive)
{
    OpenRewriteRows();
    form->Edit2->setText(QStringLiteral("+\\IMMAGINI\\"));
    Press(form->Button2);
    QStringList expected = kOriginal;
    // Matching is by exact characters, so only the row written in capitals matches the capitalised
    // search text.
    expected[6] = ":immagini:e.jpg"; // only the row stored in capitals
    EXPECT_EQ(Stored(), expected);
}

TEST_F(WindowRewrite, AnEmptySearchTextPostsEveryRowUnchanged)
{
    OpenRewriteRows();
    form->Edit2->clear();
    TClientCalls calls;
    Press(form->Button2);
    // With an empty search text ReplaceAll returns each path unchanged, yet all 8 rows are still
    // posted and committed.
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 8);
    QStringList expected = kOriginal;
    // Posting the empty path of row 6 writes it back as null, the one visible change.
    expected[5] = "<null>"; // an empty path is written back as null
    EXPECT_EQ(Stored(), expected);
}

TEST_F(WindowRewrite, AReplacementEqualToTheSearchTextPostsTheMatchingRowsUnchanged)
{
    OpenRewriteRows();
    form->Edit3->setText(form->Edit2->text());
    TClientCalls calls;
    Press(form->Button2);
    // The two matching rows are posted and committed even though their text comes out the same.
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 2);
    EXPECT_EQ(Stored(), kOriginal);
}

TEST_F(WindowRewrite, APathThatBecomesEmptyIsStoredAsNull)
{
    OpenRewriteRows();
    // The search text is the whole first path and the replacement is empty, so the first row's
    // path becomes empty and is stored as null.
    form->Edit2->setText(QStringLiteral("+\\immagini\\2003\\p.jpg"));
    form->Edit3->clear();
    Press(form->Button2);
    EXPECT_EQ(Stored().value(0), QStringLiteral("<null>"));
}

TEST_F(WindowRewrite, APathThatBecomesEmptyInARequiredColumnStopsTheWalk)
{
    // In this schema EXTFILE must have a value, so the first row, emptied the same way, fails
    // before any commit and both rows stay as they were.
    OpenRewriteRows({QStringLiteral("patient_schema.sql"), QStringLiteral("patient_required.sql")});
    form->Edit2->setText(QStringLiteral("+\\immagini\\a.jpg"));
    form->Edit3->clear();
    EXPECT_EQ(StoppedByError(Press(form->Button2)), QStringLiteral("Field 'EXTFILE' must have a value."));
    EXPECT_EQ(DataSet().State(), dsEdit);
    EXPECT_EQ(Stored(), (QStringList{"+\\immagini\\a.jpg", "+\\immagini\\b.jpg"}));
}

TEST_F(WindowRewrite, APathTooLongForTheColumnStopsTheWalkAtThatRow)
{
    OpenRewriteRows();
    // Each occurrence of the search text grows to 125 characters: the first row, with one
    // occurrence, still fits the column, while the second holds the search text twice and
    // overflows it.
    form->Edit3->setText(QString(125, u'r'));
    EXPECT_EQ(StoppedByError(Press(form->Button2)),
              QStringLiteral("Trying to store a string of length 256 into a field that can only contain 255."));
    // The first row is committed; the second stays in edit state with its new path pending.
    QStringList expected = kOriginal;
    expected[0] = QString(125, u'r') + QStringLiteral("2003\\p.jpg");
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(DataSet().State(), dsEdit);
    EXPECT_EQ(DataSet().FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 2);
    // The grid's text of the failing row is its pending path, not a blank.
    const QString pending = QString(125, u'r') + QStringLiteral("a\\") + QString(125, u'r') + QStringLiteral("b.jpg");
    // The grid shows the pending text cut to 256 characters, the length named in the error.
    EXPECT_EQ(DataSet().FieldByName(QStringLiteral("EXTFILE"))->DisplayText(), pending.left(256));
}

TEST_F(WindowRewrite, ARowLockedByAnotherConnectionStopsTheWalkThere)
{
    OpenRewriteRows();
    TOtherProgram locker(path);
    // RunHeld keeps its transaction open, holding row 2, so the window's update of that row
    // conflicts; RollbackHeld below releases it.
    locker.RunHeld(QStringLiteral("update IMMAGINI set ZONA = 'in uso' where AUTOID = 2"));
    const QString error = StoppedByError(Press(form->Button2));
    EXPECT_TRUE(error.startsWith(QStringLiteral("deadlock\nupdate conflicts with concurrent update")))
        << error.toStdString();
    EXPECT_EQ(DataSet().State(), dsEdit);
    locker.RollbackHeld();
    QStringList expected = kOriginal;
    expected[0] = kRewritten[0];
    EXPECT_EQ(Stored(), expected);
}

TEST_F(WindowRewrite, ARowWithNullKeyColumnsIsRewritten)
{
    path = Database(FixtureDatabase::kRewriteRows);
    {
        TOtherProgram setup(path);
        // Both key columns are null, yet the update must still find this row and rewrite its path.
        setup.Run(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                                 "values (null, null, 9, '+\\immagini\\n.jpg')"));
    }
    Open(path);
    EXPECT_EQ(Rewrite(form->Button2), Completed(kRewritten + QStringList{QStringLiteral(":immagini:n.jpg")}));
}

TEST_F(WindowRewrite, ARowAnotherUserChangedMeanwhileIsRewrittenFromWhatIsStored)
{
    OpenRewriteRows();
    // Last fetches every row before the other connection changes row 2, so the window holds an
    // older copy of that row than what is stored.
    DataSet().Last(); // every row read as it is now
    {
        TOtherProgram other(path);
        other.Run(QStringLiteral("update IMMAGINI set NUMERO_CARTELLA = 9 where AUTOID = 2"));
    }
    EXPECT_EQ(Rewrite(form->Button2), Completed(kRewritten));
}

TEST_F(WindowRewrite, AFixedLengthPathColumnIsRewrittenWithItsPadding)
{
    path = Database(
        {QStringLiteral("patient_schema.sql"), QStringLiteral("patient_char.sql"), QStringLiteral("rewrite_rows.sql")});
    Open(path);
    Press(form->Button2);
    const QStringList stored = Stored();
    // A CHAR(60) column comes back padded with spaces; the third row does not begin with the
    // search text and keeps its path.
    EXPECT_EQ(stored.value(0), QStringLiteral(":immagini:2003\\p.jpg").leftJustified(60, u' '));
    EXPECT_EQ(stored.value(2), QStringLiteral("x+\\immagini\\c.jpg").leftJustified(60, u' '));
}

TEST_F(WindowRewrite, TheHiddenConversionMakesAbsolutePathsRelative)
{
    OpenRewriteRows();
    // Button1 is hidden in the window; it is shown only so that the test can click it.
    form->Button1->setVisible(true);
    TClientCalls calls;
    const TRewriteRun run = Rewrite(form->Button1);
    const QStringList expected = {"+\\immagini\\2003\\p.jpg", // already relative: posted the same
                                  "+\\immagini\\a\\+\\immagini\\b.jpg", // the first occurrence decides
                                  "+\\immagini\\c.jpg",
                                  "+\\immagini\\d.jpg",
                                  "<null>",
                                  "",
                                  "+\\IMMAGINI\\e.jpg", // capitals are not the word
                                  "+\\immagini2\\f.jpg"}; // found inside a longer folder name
    EXPECT_EQ(run, Completed(expected));
    // Five rows are posted and committed by the conversion.
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 5);
}

TEST_F(WindowRewrite, AConfirmedRewritePostsAPendingGridEditFirst)
{
    OpenRewriteRows();
    DataSet().MoveBy(2);
    form->DBGrid1->setFocus();
    GoToColumn(*form->DBGrid1, QStringLiteral("EXTFILE"));
    // Row 3 is put into edit state with "nuovo" pending; the confirmed rewrite posts it first, and
    // since "nuovo" lacks the search text it is stored as typed.
    QTest::keyClicks(form->DBGrid1, QStringLiteral("nuovo"));
    ASSERT_EQ(DataSet().State(), dsEdit);
    Press(form->Button2);
    EXPECT_EQ(Stored().value(2), QStringLiteral("nuovo"));
}

TEST_F(WindowRewrite, TypingIntoAColumnTheUpdateDoesNotWriteChangesNothing)
{
    OpenRewriteRows();
    form->DBGrid1->setFocus();
    GoToColumn(*form->DBGrid1, QStringLiteral("CODICE_CLIENTE"));
    QTest::keyClicks(form->DBGrid1, QStringLiteral("7"));
    // Keys typed into a column the update does not write leave the record set in browse state with
    // its value unchanged.
    EXPECT_EQ(DataSet().State(), dsBrowse);
    EXPECT_EQ(DataSet().FieldByName(QStringLiteral("CODICE_CLIENTE"))->AsInteger(), 1);
    // The path, which the update writes, is typed into as before.
    GoToColumn(*form->DBGrid1, QStringLiteral("EXTFILE"));
    QTest::keyClicks(form->DBGrid1, QStringLiteral("x"));
    EXPECT_EQ(DataSet().State(), dsEdit);
}

TEST_F(WindowRewrite, AClosedRecordSetRefusesTheWalkAfterTheConfirmation)
{
    // No database was opened, so the walk fails on the closed record set after the confirmation
    // has been answered.
    EXPECT_EQ(StoppedByError(Press(form->Button2)),
              QStringLiteral("IBDataSet1: Cannot perform this operation on a closed dataset."));
}

struct TReplaceCase {
    QString path, search, replacement, expected;
};

TEST(ReplaceAll, EveryOccurrenceByExactCodeUnits)
{
    const TReplaceCase cases[] = {
        {"+\\immagini\\2003\\p.jpg", "+\\immagini\\", ":immagini:", ":immagini:2003\\p.jpg"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "a", "aa"}, // replaced text is never scanned again
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
        {"ABC", "b", "x", "ABC"},
    };
    for (const TReplaceCase& c : cases)
        EXPECT_EQ(TPrefixRewrite::ReplaceAll(c.path, c.search, c.replacement), c.expected) << c.path.toStdString();
}

TEST(FolderPart, UpToTheLastSeparatorOrColon)
{
    // FolderPart keeps everything up to and including the last backslash, slash or colon, and
    // returns an empty string when there is none.
    EXPECT_EQ(TForm1::FolderPart(QStringLiteral("C:\\Ostra\\Palvena\\Database\\Pazienti.GDB")),
              QStringLiteral("C:\\Ostra\\Palvena\\Database\\"));
    EXPECT_EQ(TForm1::FolderPart(QStringLiteral("/srv/ostra/Pazienti.fdb")), QStringLiteral("/srv/ostra/"));
    EXPECT_EQ(TForm1::FolderPart(QStringLiteral("host:file.fdb")), QStringLiteral("host:"));
    EXPECT_EQ(TForm1::FolderPart(QStringLiteral("Pazienti.fdb")), QString());
}

} // namespace
