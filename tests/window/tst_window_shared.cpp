// The window over a database another program writes while the operator
// works: the rewrite applies its rule to what is stored, rows changed or
// deleted meanwhile never stop it or get overwritten, a locked row stops it
// until the other program lets go, and the grid's own edits and deletes of
// stale rows say what happened and show what is stored. The other program
// is a connection made with the client library's calls directly.
#include "tests/support/WindowTest.h"

#include "grid/TGridDataLink.h"

#include <QFileDialog>

namespace {

using TWrite = TShownBox::TWrite;
using TOtherUser = TShownBox::TOtherUser;

class WindowShared : public WindowTest {
protected:
    void OpenRewriteRows(const QString& name = QStringLiteral("Pazienti.fdb"))
    {
        path = Database(FixtureDatabase::kRewriteRows, name);
        other = std::make_unique<TOtherProgram>(path);
        Open(path);
        ASSERT_TRUE(DataSet().Active());
    }
    void TearDown() override
    {
        other.reset();
        WindowTest::TearDown();
    }
    // AUTOID and EXTFILE of the rows the grid holds, top to bottom.
    std::vector<std::pair<int, QString>> GridRows()
    {
        TGridDataLink& link = *form->DBGrid1->DataLink();
        const int saved = link.ActiveRecord();
        std::vector<std::pair<int, QString>> rows;
        for (int i = 0; i < link.RecordCount(); ++i) {
            link.SetActiveRecord(i);
            rows.emplace_back(DataSet().FieldByName(QStringLiteral("AUTOID"))->AsInteger(),
                              DataSet().FieldByName(QStringLiteral("EXTFILE"))->AsString());
        }
        link.SetActiveRecord(saved);
        return rows;
    }
    QString GridPath(int autoId)
    {
        for (const auto& [key, shown] : GridRows())
            if (key == autoId)
                return shown;
        return QStringLiteral("<not shown>");
    }
    // Types into the path cell of the current row, as the operator does.
    void TypePath(const QString& text)
    {
        form->DBGrid1->setFocus();
        GoToColumn(*form->DBGrid1, QStringLiteral("EXTFILE"));
        QTest::keyClicks(form->DBGrid1, text);
    }
    // Presses a key in the grid, answering the boxes it brings.
    std::vector<TShownBox> GridKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        TBoxAnswers answers;
        QTest::keyClick(form->DBGrid1, key, modifiers);
        return answers.shown;
    }

    QString path;
    std::unique_ptr<TOtherProgram> other;
};

TEST_F(WindowShared, RowsChangedOrDeletedInTheGridBeforeTheWalkReachesThemAreTakenAsStored)
{
    path = Database(FixtureDatabase::kRewriteRows);
    other = std::make_unique<TOtherProgram>(path);
    other->Run(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                              "values (4, 1, 9, '+\\immagini\\g.jpg')"));
    other->Run(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                              "values (4, 2, 10, '+\\immagini\\h.jpg')"));
    Open(path);
    DataSet().Last(); // every row read as it was then
    DataSet().First();
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = '+\\immagini\\altro.jpg' where AUTOID = 1"));
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = 'Z:\\spostato\\b.jpg' where AUTOID = 2"));
    other->Run(QStringLiteral("delete from IMMAGINI where AUTOID = 9"));
    other->Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 40 where AUTOID = 10"));

    EXPECT_EQ(Press(form->Button2), Completed());
    const std::map<int, QString> expected = {
        {1, ":immagini:altro.jpg"},  // still matches: its stored path is rewritten
        {2, "Z:\\spostato\\b.jpg"}, // matches no more: left as the other program wrote it
        {3, "x+\\immagini\\c.jpg"},   {4, "D:\\Archivio\\immagini\\d.jpg"}, {5, "<null>"}, {6, ""},
        {7, "+\\IMMAGINI\\e.jpg"},    {8, "E:\\fotoimmagini2\\f.jpg"},
        {10, ":immagini:h.jpg"}, // another column changed: the path is rewritten all the same
    };
    EXPECT_EQ(other->Paths(), expected);
    EXPECT_EQ(GridPath(1), QStringLiteral(":immagini:altro.jpg"));
    EXPECT_EQ(GridPath(9), QStringLiteral("<not shown>"));
}

TEST_F(WindowShared, RowsDeletedAheadOfTheWalkNeverStopIt)
{
    OpenRewriteRows();
    DataSet().Last();
    DataSet().First();
    other->Run(QStringLiteral("delete from IMMAGINI where AUTOID in (1, 2, 8)"));
    EXPECT_EQ(Press(form->Button2), Completed());
    EXPECT_EQ(Press(form->Button2), Completed()); // and not on a second run either
    const std::map<int, QString> stored = other->Paths();
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored.count(1) + stored.count(2) + stored.count(8), 0u);
}

TEST_F(WindowShared, ALockedRowStopsTheWalkAndTheNextRunWritesWhatIsStoredThen)
{
    struct TCase {
        const char* name;
        bool commit;
        bool escapeFirst;
        QString expected;
    };
    const std::vector<TCase> cases = {
        {"committed, run again", true, false, ":immagini:nuovo.jpg"},
        {"committed, Esc, run again", true, true, ":immagini:nuovo.jpg"},
        {"rolled back, run again", false, false, ":immagini:a\\:immagini:b.jpg"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRewriteRows(QStringLiteral("Lock%1.fdb").arg(&c - cases.data()));
        other->RunHeld(QStringLiteral("update IMMAGINI set EXTFILE = '+\\immagini\\nuovo.jpg' where AUTOID = 2"));
        const QString error = StoppedByError(Press(form->Button2));
        EXPECT_TRUE(error.startsWith(QStringLiteral("deadlock"))) << error.toStdString();
        EXPECT_EQ(DataSet().State(), dsEdit);
        EXPECT_EQ(other->Path(1), QStringLiteral(":immagini:2003\\p.jpg")); // the row before it stays committed
        if (c.commit)
            other->CommitHeld();
        else
            other->RollbackHeld();
        if (c.escapeFirst) {
            form->DBGrid1->setFocus();
            QTest::keyClick(form->DBGrid1, Qt::Key_Escape);
            EXPECT_EQ(DataSet().State(), dsBrowse);
        }
        EXPECT_EQ(Press(form->Button2), Completed());
        EXPECT_EQ(other->Path(2), c.expected);
        other.reset();
        form->IBDatabase1->SetConnected(false);
    }
}

TEST_F(WindowShared, AGridEditOfARowChangedMeanwhileShowsTheStoredRowAndKeepsTheTyping)
{
    OpenRewriteRows();
    QTest::keyClick(form->DBGrid1, Qt::Key_Down); // AUTOID 2
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = 'Z:\\spostato\\b.jpg' where AUTOID = 2"));
    TypePath(QStringLiteral("digitato.jpg"));
    const auto shown = GridKey(Qt::Key_Down);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], TShownBox::Refusal(TWrite::Update, TOtherUser::Changed, 2));
    EXPECT_EQ(DataSet().State(), dsEdit);
    EXPECT_EQ(DataSet().FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 2);
    EXPECT_EQ(GridPath(2), QStringLiteral("digitato.jpg"));
    EXPECT_EQ(other->Path(2), QStringLiteral("Z:\\spostato\\b.jpg"));
    // Esc drops the typing: the row shows what is stored.
    GridKey(Qt::Key_Escape);
    GridKey(Qt::Key_Escape);
    EXPECT_EQ(DataSet().State(), dsBrowse);
    EXPECT_EQ(GridPath(2), QStringLiteral("Z:\\spostato\\b.jpg"));
    // Typed again and posted, it replaces what the operator has now seen.
    TypePath(QStringLiteral("scelto.jpg"));
    EXPECT_TRUE(GridKey(Qt::Key_Down).empty());
    EXPECT_EQ(other->Path(2), QStringLiteral("scelto.jpg"));
}

TEST_F(WindowShared, AGridEditOfARowDeletedMeanwhileTakesTheRowOutOfTheGrid)
{
    OpenRewriteRows();
    QTest::keyClick(form->DBGrid1, Qt::Key_Down); // AUTOID 2
    other->Run(QStringLiteral("delete from IMMAGINI where AUTOID = 2"));
    TypePath(QStringLiteral("perso.jpg"));
    const auto shown = GridKey(Qt::Key_Down);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], TShownBox::Refusal(TWrite::Update, TOtherUser::Deleted, 2));
    EXPECT_EQ(DataSet().State(), dsBrowse);
    EXPECT_EQ(GridPath(2), QStringLiteral("<not shown>"));
    EXPECT_EQ(GridRows().front().first, 1);
    EXPECT_EQ(GridRows().at(1).first, 3);
    EXPECT_EQ(other->Path(2), QStringLiteral("<no row>"));
}

TEST_F(WindowShared, AGridDeleteOfAStaleRowSaysWhatHappenedAndShowsWhatIsStored)
{
    OpenRewriteRows();
    QTest::keyClick(form->DBGrid1, Qt::Key_Down); // AUTOID 2
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = 'Z:\\spostato\\b.jpg' where AUTOID = 2"));
    auto shown = GridKey(Qt::Key_Delete, Qt::ControlModifier); // confirmed with Enter
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], TShownBox::Refusal(TWrite::Delete, TOtherUser::Changed, 2));
    EXPECT_EQ(GridPath(2), QStringLiteral("Z:\\spostato\\b.jpg"));
    EXPECT_EQ(other->Path(2), QStringLiteral("Z:\\spostato\\b.jpg"));

    other->Run(QStringLiteral("delete from IMMAGINI where AUTOID = 2"));
    shown = GridKey(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], TShownBox::Refusal(TWrite::Delete, TOtherUser::Deleted, 2));
    EXPECT_EQ(GridPath(2), QStringLiteral("<not shown>"));
    EXPECT_EQ(DataSet().FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 3);
}

// A new row the post refused for want of its key, then the database opened
// again: the open returns and shows the stored rows, whichever button does it.
TEST_F(WindowShared, ARefusedNewRowDoesNotHangTheNextOpen)
{
    struct TCase {
        const char* name;
        bool insertAgain;
        bool chooseFile;
    };
    const std::vector<TCase> cases = {{"Down, Apri Database", false, false},
                                      {"Insert again, Apri Database", true, false},
                                      {"Down, then a file chosen with ...", false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRewriteRows(QStringLiteral("New%1.fdb").arg(&c - cases.data()));
        form->DBGrid1->setFocus();
        QTest::keyClick(form->DBGrid1, Qt::Key_Down);
        QTest::keyClick(form->DBGrid1, Qt::Key_Down); // a stored row, not the end
        QTest::keyClick(form->DBGrid1, Qt::Key_Insert);
        TypePath(QStringLiteral("senza chiave.jpg"));
        const auto shown = GridKey(c.insertAgain ? Qt::Key_Insert : Qt::Key_Down);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], TShownBox::Error(QStringLiteral("Field 'AUTOID' must have a value.")));
        if (c.chooseFile) {
            ModalWatch pick([this](QWidget* modal) {
                if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                    dialog->selectFile(path);
                    static_cast<QDialog*>(dialog)->accept();
                }
            });
            form->SpeedButton1->click();
        }
        form->SpeedButton2->click();
        ASSERT_TRUE(DataSet().Active());
        EXPECT_EQ(DataSet().FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 1);
        EXPECT_EQ(GridRows().size(), 8u);
        other.reset();
        form->IBDatabase1->SetConnected(false);
    }
}

// After a refusal the row shows what is stored, and the operator's next
// save or delete acts on that, also when an edit was begun and given up
// before the other program's change.
TEST_F(WindowShared, AfterARefusalTheNextSaveOrDeleteActsOnWhatTheRowNowShows)
{
    struct TCase {
        const char* name;
        bool deleting;
    };
    const TCase cases[] = {{"two deletes", true}, {"two saves", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRewriteRows(QStringLiteral("Refused%1.fdb").arg(&c - cases));
        form->DBGrid1->setFocus();
        // An edit begun and given up: a character typed, Esc, Esc.
        TypePath(QStringLiteral("x"));
        GridKey(Qt::Key_Escape);
        GridKey(Qt::Key_Escape);
        ASSERT_EQ(DataSet().State(), dsBrowse);
        other->Run(QStringLiteral("update IMMAGINI set NUMERO_CARTELLA = 77 where AUTOID = 1"));
        std::vector<TShownBox> shown;
        if (c.deleting) {
            shown = GridKey(Qt::Key_Delete, Qt::ControlModifier);
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[1], TShownBox::Refusal(TWrite::Delete, TOtherUser::Changed, 1));
        } else {
            TypePath(QStringLiteral("mio.jpg"));
            shown = GridKey(Qt::Key_Down);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], TShownBox::Refusal(TWrite::Update, TOtherUser::Changed, 1));
        }
        EXPECT_EQ(DataSet().FieldByName(QStringLiteral("NUMERO_CARTELLA"))->AsInteger(), 77);
        if (c.deleting) {
            shown = GridKey(Qt::Key_Delete, Qt::ControlModifier);
            ASSERT_EQ(shown.size(), 1u) << "only the confirmation";
            form->IBTransaction1->CommitRetaining(); // a delete is committed with the next commit
            EXPECT_EQ(other->Path(1), QStringLiteral("<no row>"));
            EXPECT_EQ(GridPath(1), QStringLiteral("<not shown>"));
        } else {
            EXPECT_TRUE(GridKey(Qt::Key_Down).empty());
            EXPECT_EQ(other->Path(1), QStringLiteral("mio.jpg"));
            EXPECT_EQ(GridPath(1), QStringLiteral("mio.jpg"));
        }
        other.reset();
        form->IBDatabase1->SetConnected(false);
    }
}

// The path a stopped walk left pending was worked out from the row as read:
// when a click elsewhere tries to save it and the row has changed since,
// the path is given up, the row shows what is stored, and the next click
// writes nothing.
TEST_F(WindowShared, AWalksPendingPathIsNeverSavedOverANewerValue)
{
    OpenRewriteRows();
    other->RunHeld(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 9 where AUTOID = 2"));
    const QString stopped = StoppedByError(Press(form->Button2));
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("deadlock"))) << stopped.toStdString();
    ASSERT_EQ(DataSet().State(), dsEdit);
    EXPECT_EQ(GridPath(2), QStringLiteral(":immagini:a\\:immagini:b.jpg")); // the walk's path, pending
    other->CommitHeld();
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = '+\\immagini\\piu_nuovo.jpg' where AUTOID = 2"));
    const auto refused = GridKey(Qt::Key_Down);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], TShownBox::Refusal(TWrite::Update, TOtherUser::Changed, 2));
    EXPECT_EQ(DataSet().State(), dsBrowse);
    EXPECT_EQ(GridPath(2), QStringLiteral("+\\immagini\\piu_nuovo.jpg"));
    EXPECT_TRUE(GridKey(Qt::Key_Down).empty());
    EXPECT_TRUE(GridKey(Qt::Key_Up).empty());
    EXPECT_EQ(other->Path(2), QStringLiteral("+\\immagini\\piu_nuovo.jpg"));
}

// A new row refused for want of its key, then the grid resized: the new row
// stays once where it was while it is pending, and leaves no trace once
// given up.
TEST_F(WindowShared, ARefusedNewRowLeavesNoGhostWhenTheGridIsResized)
{
    OpenRewriteRows();
    form->DBGrid1->setFocus();
    QTest::keyClick(form->DBGrid1, Qt::Key_Down);
    QTest::keyClick(form->DBGrid1, Qt::Key_Insert);
    TypePath(QStringLiteral("senza chiave.jpg"));
    ASSERT_EQ(GridKey(Qt::Key_Down).size(), 1u);
    const QSize size = form->DBGrid1->size();
    auto keyless = [this] {
        int rows = 0;
        for (const auto& [key, shown] : GridRows())
            rows += shown == QLatin1String("senza chiave.jpg") ? 1 : 0;
        return rows;
    };
    form->DBGrid1->resize(size.width(), size.height() / 2);
    QApplication::processEvents();
    EXPECT_EQ(keyless(), 1);
    form->DBGrid1->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(keyless(), 1);
    GridKey(Qt::Key_Escape);
    GridKey(Qt::Key_Escape);
    EXPECT_EQ(DataSet().State(), dsBrowse);
    for (const int height : {size.height() / 2, size.height(), size.height() * 2}) {
        form->DBGrid1->resize(size.width(), height);
        QApplication::processEvents();
        EXPECT_EQ(keyless(), 0) << "height " << height;
        EXPECT_FALSE(DataSet().FieldByName(QStringLiteral("AUTOID"))->IsNull());
    }
    GridKey(Qt::Key_Down);
    GridKey(Qt::Key_Up);
    EXPECT_EQ(keyless(), 0);
    EXPECT_EQ(other->Paths().size(), 8u);
}

} // namespace
