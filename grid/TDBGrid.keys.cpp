// The record grid's keyboard: a key becomes a navigation key (TGridKey)
// and the pure move of GridNavigation, or one of the row commands (Esc,
// Insert, Ctrl+Delete, Enter, F2); typed characters open the editor.
#include "grid/TDBGrid.h"

#include "grid/TDBGridAccessible.h"
#include "grid/TDBGridInplaceEdit.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

bool TDBGrid::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab move between cells; the focus never leaves by them.
    if (FOptions & dgTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TDBGrid::IsSystemKey(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (IsSystemKey(event)) {
        event->ignore();
        return;
    }
    Guarded([&] {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Insert:
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            KeyDown(event->key(), event->modifiers());
            return;
        case Qt::Key_Delete:
            if (event->modifiers() & Qt::ControlModifier)
                KeyDown(event->key(), event->modifiers());
            return;
        case Qt::Key_Backspace:
            TypeCharacter(event);
            return;
        default:
            break;
        }
        const QString text = event->text();
        if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127
            && !(event->modifiers() & Qt::ControlModifier))
            TypeCharacter(event);
    });
}

void TDBGrid::inputMethodEvent(QInputMethodEvent* event)
{
    Guarded([&] {
        // A composition under way changes nothing until it is committed;
        // the committed text is typed into the editor it opens.
        if (event->commitString().isEmpty())
            return;
        ShowEditor();
        if (FEditorMode && FInplaceEdit)
            FInplaceEdit->ProcessInputMethod(event);
    });
}

QVariant TDBGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // A composition window stands by the current cell.
    if (query == Qt::ImCursorRectangle) {
        const QRect cell = CellRect(FCol, FRow);
        if (!cell.isEmpty())
            return QRect(viewport()->mapTo(this, cell.topLeft()), cell.size());
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TDBGrid::TypeCharacter(QKeyEvent* event)
{
    ShowEditor();
    if (FEditorMode && FInplaceEdit)
        FInplaceEdit->ProcessKey(event);
}

void TDBGrid::KeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    const bool ctrl = Modifiers & Qt::ControlModifier;
    const bool shift = Modifiers & Qt::ShiftModifier;
    const bool alt = Modifiers & Qt::AltModifier;
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        StoreEditorText();
        if (FEditorMode)
            HideEditor();
        else
            ShowEditor();
        return;
    }
    // With the record set closed only characters and Enter do something.
    if (!Active())
        return;
    auto navigate = [this](TGridKey key) {
        const TGridNavigation move = Navigate(FCol, TabStops(), key);
        MoveRow(move.Row);
        SelectCol(move.Col);
    };
    switch (Key) {
    case Qt::Key_Up: navigate(ctrl ? gkCtrlUp : gkUp); break;
    case Qt::Key_Down: navigate(ctrl ? gkCtrlDown : gkDown); break;
    case Qt::Key_PageUp: navigate(ctrl ? gkCtrlUp : gkPageUp); break;
    case Qt::Key_PageDown: navigate(ctrl ? gkCtrlDown : gkPageDown); break;
    case Qt::Key_Left: navigate(ctrl ? gkCtrlLeft : gkLeft); break;
    case Qt::Key_Right: navigate(ctrl ? gkCtrlRight : gkRight); break;
    case Qt::Key_Home: navigate(ctrl ? gkCtrlHome : gkHome); break;
    case Qt::Key_End: navigate(ctrl ? gkCtrlEnd : gkEnd); break;
    case Qt::Key_Tab:
        if (!alt && (FOptions & dgTabs))
            DoTab(shift);
        break;
    case Qt::Key_Backtab:
        if (!alt && (FOptions & dgTabs))
            DoTab(true);
        break;
    case Qt::Key_Escape: DoEscape(); break;
    case Qt::Key_Insert:
        if (!(Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            DoInsert();
        break;
    case Qt::Key_Delete:
        if (ctrl)
            DoDelete();
        break;
    case Qt::Key_F2:
        if (FEditorMode) {
            FInplaceEdit->deselect();
            FInplaceEdit->end(false);
        } else
            ShowEditor(true);
        break;
    default: break;
    }
}

bool TDBGrid::UntouchedInsert() const
{
    TDataSet* dataSet = DataSet();
    return dataSet && dataSet->State() == dsInsert && !dataSet->Modified() && !FDataLink->Modified();
}

void TDBGrid::MoveRow(TGridRowMove Move)
{
    TDataSet* dataSet = DataSet();
    switch (Move) {
    case grNone: break;
    case grUp: DoUp(); break;
    case grDown: DoDown(); break;
    case grPageUp: dataSet->MoveBy(-VisibleRowCount()); break;
    case grPageDown: dataSet->MoveBy(VisibleRowCount()); break;
    case grFirst: dataSet->First(); break;
    case grLast: dataSet->Last(); break;
    case grWindowTop: dataSet->MoveBy(-FDataLink->ActiveRecord()); break;
    case grWindowBottom: dataSet->MoveBy(FDataLink->RecordCount() - 1 - FDataLink->ActiveRecord()); break;
    }
}

void TDBGrid::DoDown()
{
    TDataSet* dataSet = DataSet();
    // A new row is the last one when nothing follows it in the window and
    // the record set knows itself at its end.
    const bool atEnd = dataSet->Eof() && FDataLink->ActiveRecord() == FDataLink->RecordCount() - 1;
    if (UntouchedInsert()) {
        if (atEnd)
            return;
        // The row the new one pushed down becomes current again; no row is
        // appended after it, whatever the end flag still says.
        dataSet->Cancel();
        return;
    }
    dataSet->MoveBy(1);
    if (dataSet->Eof() && dataSet->CanModify() && !FReadOnly && (FOptions & dgEditing))
        dataSet->Append();
}

void TDBGrid::DoUp()
{
    TDataSet* dataSet = DataSet();
    const bool atEnd = dataSet->Eof() && FDataLink->ActiveRecord() == FDataLink->RecordCount() - 1;
    if (UntouchedInsert() && atEnd) {
        dataSet->Cancel();
        return;
    }
    dataSet->MoveBy(-1);
}

void TDBGrid::DoTab(bool Backward)
{
    const TGridNavigation move = Navigate(FCol, TabStops(), Backward ? gkBackTab : gkTab);
    MoveRow(move.Row);
    SelectCol(move.Col);
}

void TDBGrid::DoEscape()
{
    if (FDataLink->Modified()) {
        // Only the text typed since the last store is given up.
        LoadEditor();
    } else {
        TDataSet* dataSet = DataSet();
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
            dataSet->Cancel();
    }
    HideEditor();
}

void TDBGrid::DoInsert()
{
    TDataSet* dataSet = DataSet();
    if (dataSet->CanModify() && !FReadOnly && (FOptions & dgEditing))
        dataSet->Insert();
}

void TDBGrid::DoDelete()
{
    TDataSet* dataSet = DataSet();
    if (FReadOnly || dataSet->IsEmpty() || !dataSet->CanModify())
        return;
    if ((FOptions & dgConfirmDelete) && !FHost->Confirm(this, QStringLiteral("Delete record?")))
        return;
    dataSet->Delete();
}

void TDBGrid::SelectCol(int Col)
{
    if (Col == FCol || Col < 1 || Col > FColumns.Count())
        return;
    StoreEditorText();
    HideEditor();
    InvalidateCell(FCol, FRow);
    FCol = Col;
    MakeColVisible(FCol);
    InvalidateCell(FCol, FRow);
    Flush();
    Announce(TDBGridAccessible::NotifyCurrent);
}

void TDBGrid::MoveToRow(int Row)
{
    TDataSet* dataSet = DataSet();
    int target = Row;
    if (UntouchedInsert()) {
        // Leaving an untouched new row removes it, and the rows below it
        // move up: aim at the row the operator pressed, not at its old place.
        const int inserted = FRow;
        dataSet->Cancel();
        if (target > inserted)
            --target;
    }
    dataSet->MoveBy(target - FRow);
}
