// The buffered record set, writing side: posts through the update, insert
// and delete statements with the OLD_ values from the edit snapshot, nulls
// and required values, the refresh, cancelling, and what another connection
// sees or prevents.
#include "ClientFixture.h"

#include "tests/support/ClientCalls.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"

namespace {

// Looks the EXTFILE field up by name on every call. Every test below reads and writes the stored
// path through it.
TField* Extfile(TDataSet& ds)
{
    return ds.FieldByName(QStringLiteral("EXTFILE"));
}

TEST(DataSetWriting, APostRunsTheUpdateWithTheOldKeysAndTheAfterPostCommitMakesItVisible)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.Next(); // AUTOID 2
    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    Extfile(ds)->SetAsString(QStringLiteral(":immagini:2003\\p0002.jpg"));
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RowsAffected(), 1);
    // The post leaves the cursor where it was: still the second record, AUTOID 2.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral(":immagini:2003\\p0002.jpg"));
    // The other connection opens only after the post and no commit is made here, so seeing the new
    // path shows the post's own commit made it visible. Row 1 keeping its original path shows the
    // update touched only the edited row.
    TOtherProgram other(p.path);
    EXPECT_EQ(other.Path(2), QStringLiteral(":immagini:2003\\p0002.jpg"));
    EXPECT_EQ(other.Path(1), QStringLiteral("+\\immagini\\2003\\p0001.jpg"));
}

TEST(DataSetWriting, AnUnchangedEditStillRunsTheUpdate)
{
    PatientDataSet p;
    p.Open();
    // The counter is created after Open, so the counts below cover only the edit and the post.
    TClientCalls calls;
    p.dataSet->Edit();
    p.dataSet->Post();
    // One call writes the row and tells whether it found it, one commits.
    EXPECT_EQ(calls.Count("isc_dsql_execute2"), 1);
    EXPECT_EQ(calls.Count("isc_dsql_execute"), 0);
    // No separate info request is made, yet RowsAffected below still answers 1.
    EXPECT_EQ(calls.Count("isc_dsql_sql_info"), 0);
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 1);
    EXPECT_EQ(p.dataSet->RowsAffected(), 1);
}

TEST(DataSetWriting, AnEmptyPathIsStoredAsNull)
{
    PatientDataSet p;
    p.Open();
    p.dataSet->Edit();
    // A null QString makes the field null straight away, before any post.
    Extfile(*p.dataSet)->SetAsString(QString());
    EXPECT_TRUE(Extfile(*p.dataSet)->IsNull());
    p.dataSet->Post();
    TOtherProgram other(p.path);
    // The other connection tests with `is null` and gets True, so the stored value is null rather
    // than an empty string.
    EXPECT_EQ(other.Column(QStringLiteral("select EXTFILE is null from IMMAGINI where AUTOID = 1")),
              QStringList{QStringLiteral("True")});
}

TEST(DataSetWriting, WritingOutsideEditStateIsRefused)
{
    PatientDataSet p;
    p.Open();
    // Edit was never called, so the data set is still browsing. The setter itself throws, without
    // running any statement.
    const auto e = CaughtError<EIBClientError>([&] { Extfile(*p.dataSet)->SetAsString(QStringLiteral("x")); });
    EXPECT_EQ(e->Message(), QStringLiteral("Not in edit mode"));
}

TEST(DataSetWriting, ARequiredPathLeftEmptyFailsBeforeAnyStatementRuns)
{
    // The second script makes EXTFILE required, as the error message below shows.
    PatientDataSet p({QStringLiteral("patient_schema.sql"), QStringLiteral("patient_required.sql")});
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.Edit();
    Extfile(ds)->SetAsString(QString());
    // Counting starts after the field is cleared. Zero executes then means the required check runs
    // on the client, before Post issues any statement.
    TClientCalls calls;
    const auto e = CaughtError<EDatabaseError>([&] { ds.Post(); });
    EXPECT_EQ(e->Message(), QStringLiteral("Field 'EXTFILE' must have a value"));
    EXPECT_EQ(calls.Count("isc_dsql_execute"), 0);
    // The state stays dsEdit, so the value can be filled in and posted again.
    EXPECT_EQ(ds.State(), dsEdit);
}

TEST(DataSetWriting, ADefaultValuedColumnNeedsNoRefreshWhenTheWriteGivesTheRowBack)
{
    PatientDataSet p({QStringLiteral("patient_schema.sql"), QStringLiteral("patient_required.sql")});
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    TClientCalls calls;
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("+\\immagini\\c.jpg"));
    ds.Post();
    EXPECT_EQ(calls.Count("isc_dsql_execute2"), 1); // the update, giving the row back
    EXPECT_EQ(calls.Count("isc_dsql_fetch"), 0);     // no refresh statement
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral("+\\immagini\\c.jpg"));

    // An update that gives nothing back is followed by the refresh.
    ds.Close();
    // The modify SQL is replaced while the data set is closed. This update matches the row through
    // OLD_DB_KEY.
    ds.SetModifySQL({QStringLiteral("update IMMAGINI set EXTFILE = :EXTFILE where RDB$DB_KEY = :OLD_DB_KEY")});
    ds.Open();
    // A fresh counter, so the refresh is counted apart from the first post.
    TClientCalls refreshed;
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("+\\immagini\\d.jpg"));
    ds.Post();
    EXPECT_EQ(refreshed.Count("isc_dsql_execute"), 1);
    EXPECT_EQ(refreshed.Count("isc_dsql_execute2"), 1); // the refresh statement
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral("+\\immagini\\d.jpg"));

    // Without such a column (the patient database) no such update refreshes.
    PatientDataSet plain;
    // Here the statement is set before Open, the reverse of the order used above.
    plain.dataSet->SetModifySQL({QStringLiteral("update IMMAGINI set EXTFILE = :EXTFILE where RDB$DB_KEY = :OLD_DB_KEY")});
    plain.Open();
    TClientCalls plainCalls;
    plain.dataSet->Edit();
    plain.dataSet->Post();
    // A single plain execute and no execute2: without a defaulted column, not even an unchanged
    // edit is followed by a refresh.
    EXPECT_EQ(plainCalls.Count("isc_dsql_execute"), 1);
    EXPECT_EQ(plainCalls.Count("isc_dsql_execute2"), 0);
}

TEST(DataSetWriting, ASecondPostSeesTheFirstPostsValuesAsOldValues)
{
    PatientDataSet p;
    // Adding OLD_EXTFILE to the where clause makes the update match only if the snapshot holds the
    // value actually stored.
    p.dataSet->SetModifySQL({QStringLiteral("update IMMAGINI set EXTFILE = :EXTFILE"),
                             QStringLiteral("where AUTOID = :OLD_AUTOID and EXTFILE = :OLD_EXTFILE")});
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("first"));
    ds.Post();
    EXPECT_EQ(ds.RowsAffected(), 1);
    // Edit takes a new snapshot. Had it kept the path fetched at open, OLD_EXTFILE would not equal
    // 'first' and this update would affect 0 rows.
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("second"));
    ds.Post();
    EXPECT_EQ(ds.RowsAffected(), 1); // matched through OLD_EXTFILE = 'first'
    TOtherProgram other(p.path);
    EXPECT_EQ(other.Path(1), QStringLiteral("second"));
}

TEST(DataSetWriting, ARowWhoseChartNumberIsNullIsUpdated)
{
    // The key comparison treats null as a value, so such a row is found.
    PatientDataSet p;
    p.Open();
    {
        TOtherProgram setup(p.path);
        // The row is inserted from another connection. The braces close that connection before the
        // data set is reopened below, so the reopen fetches the new row.
        setup.Run(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                                 "values (105, null, 6, '+\\immagini\\x.jpg')"));
    }
    TIBDataSet& ds = *p.dataSet;
    ds.Close();
    ds.Open();
    // Last fetches every row. The assert stops the test unless the last row is the inserted AUTOID
    // 6.
    ds.Last();
    ASSERT_EQ(ds.FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 6);
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral(":immagini:x.jpg"));
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RowsAffected(), 1);
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral(":immagini:x.jpg"));
    // The walk goes on: the row before it can still be rewritten.
    ds.Prior();
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("changed"));
    ds.Post();
    EXPECT_EQ(ds.RowsAffected(), 1);
    TOtherProgram other(p.path);
    EXPECT_EQ(other.Path(6), QStringLiteral(":immagini:x.jpg"));
    EXPECT_EQ(other.Path(5), QStringLiteral("changed"));
}

TEST(DataSetWriting, AnInsertedRowFollowsEveryFetchedRow)
{
    PatientDataSet p({QStringLiteral("patient_schema.sql"), QStringLiteral("patient_rows.sql"),
                      FixtureDatabase::kManyRows.Script()});
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    // After MoveBy(2) only three rows are fetched, so RecordCount gives 3 although the table holds
    // more.
    ds.MoveBy(2);
    const int before = ds.RecordCount();
    EXPECT_EQ(before, 3);
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName(QStringLiteral("AUTOID"))->SetAsInteger(5000);
    Extfile(ds)->SetAsString(QStringLiteral("nuovo"));
    ds.Post();
    // The cursor was on record 3 and the table has more rows, yet the new row takes number 4,
    // directly after the three fetched ones.
    EXPECT_EQ(ds.RecNo(), before + 1);
    EXPECT_EQ(ds.RecordCount(), before + 1);
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral("nuovo"));
    TOtherProgram other(p.path);
    EXPECT_EQ(other.Path(5000), QStringLiteral("nuovo"));
}

TEST(DataSetWriting, AnInsertWithoutItsKeyFailsAsRequired)
{
    PatientDataSet p;
    p.Open();
    // Append leaves AUTOID unset. The post must fail on the client's required check.
    p.dataSet->Append();
    Extfile(*p.dataSet)->SetAsString(QStringLiteral("senza chiave"));
    const auto e = CaughtError<EDatabaseError>([&] { p.dataSet->Post(); });
    EXPECT_EQ(e->Message(), QStringLiteral("Field 'AUTOID' must have a value"));
    EXPECT_EQ(p.dataSet->State(), dsInsert);
    // Cancel drops the pending row that the failed post left in place.
    p.dataSet->Cancel();
}

TEST(DataSetWriting, CancellingAnInsertBeforeAnyValueReturnsToTheRowItBeganOn)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.MoveBy(2); // AUTOID 3
    // Insert followed by Cancel with no value set: the cursor goes back to AUTOID 3.
    ds.Insert();
    ds.Cancel();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 3);
}

TEST(DataSetWriting, CancellingAnInsertAfterAValueMovesToTheNextRowNotFetchedYet)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.MoveBy(2); // AUTOID 3; rows 4 and 5 are not fetched yet
    ds.Insert();
    Extfile(ds)->SetAsString(QStringLiteral("x"));
    ds.Cancel();
    EXPECT_EQ(ds.State(), dsBrowse);
    // Once a value was set, the cancel lands on AUTOID 4. RecordCount rises from 3 to 4, so the
    // cancel fetched one more row.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 4);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST(DataSetWriting, CancellingAnEditRestoresThePathAlsoAfterMovingAway)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("not kept"));
    ds.Cancel();
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral("+\\immagini\\2003\\p0001.jpg"));
    // Moving away and back reads the buffered record again, which must also hold the restored path
    // and not "not kept".
    ds.Next();
    ds.Prior();
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral("+\\immagini\\2003\\p0001.jpg"));
}

TEST(DataSetWriting, DeletingTheOnlyRowLeavesAnEmptySet)
{
    PatientDataSet p;
    p.Open();
    {
        TOtherProgram setup(p.path);
        // Only AUTOID 1 remains, so the reopened data set holds a single row.
        setup.Run(QStringLiteral("delete from IMMAGINI where AUTOID > 1"));
            }
    TIBDataSet& ds = *p.dataSet;
    ds.Close();
    ds.Open();
    ds.Delete();
    // Deleting the sole row leaves no record: the count is 0, and Bof and Eof are both true.
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    p.transaction->CommitRetaining(); // a deletion is committed by the next commit
    TOtherProgram other(p.path);
    // Path answers "<no row>" when no row has that AUTOID.
    EXPECT_EQ(other.Path(1), QStringLiteral("<no row>"));
}

TEST(DataSetWriting, ARowLockedByAnotherTransactionFailsThePostAtOnce)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("committed first"));
    // Row 1 is posted and committed before any lock exists; the third connection checks it below.
    ds.Post();
    ds.Next();

    TOtherProgram locker(p.path);
    // RunHeld keeps the other transaction open, so its update of row 2 stays in force until
    // RollbackHeld.
    locker.RunHeld(QStringLiteral("update IMMAGINI set ZONA = 'occupata' where AUTOID = 2"));
    ds.Edit();
    Extfile(ds)->SetAsString(QStringLiteral("blocked"));
    const auto e = CaughtError<EIBInterBaseError>([&] { ds.Post(); });
    // The post fails at once with the deadlock and update-conflict lines instead of waiting for
    // the lock.
    EXPECT_TRUE(e->Message().startsWith(QStringLiteral("deadlock\r\nupdate conflicts with concurrent update")))
        << e->Message().toStdString();
    EXPECT_EQ(ds.State(), dsEdit);
    // The failed post keeps the pending value, so the same Post can simply be retried.
    EXPECT_EQ(Extfile(ds)->AsString(), QStringLiteral("blocked"));
    locker.RollbackHeld();

    TOtherProgram third(p.path);
    // Row 1 holds its committed value and row 2 is unchanged, so the failed post wrote nothing.
    EXPECT_EQ(third.Path(1), QStringLiteral("committed first"));
    EXPECT_EQ(third.Path(2), QStringLiteral("+\\immagini\\2003\\p0002.jpg"));
    // Once the lock is gone, the same post goes through.
    ds.Post();
    // The third connection reads after the retry, which shows the retried post was committed too.
    EXPECT_EQ(third.Path(2), QStringLiteral("blocked"));
}

TEST(DataSetWriting, APathLongerThanTheColumnFailsThePostAndKeepsTheEdit)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    ds.Edit();
    Extfile(ds)->SetAsString(QString(300, u'x'));
    const auto e = CaughtError<EIBClientError>([&] { ds.Post(); });
    // The reported length is 256, not 300. The value set was already cut to one past the column's
    // 255, and that cut value is what the post checks.
    EXPECT_EQ(e->Message(),
              QStringLiteral("Trying to store a string of length 256 into a field that can only contain 255"));
    EXPECT_EQ(ds.State(), dsEdit);
    // The pending text reads as it stands, up to one character beyond the column.
    EXPECT_EQ(Extfile(ds)->AsString(), QString(256, u'x'));
    // Exactly the column's length is fine.
    Extfile(ds)->SetAsString(QString(255, u'y'));
    ds.Post();
    TOtherProgram other(p.path);
    // A value of exactly 255 characters is stored whole.
    EXPECT_EQ(other.Path(1), QString(255, u'y'));
}

} // namespace
