// The life of the record grid's in-place editor: when it may open, loading
// it from the field, storing its text, closing it, whether a cell may
// change, and the focus leaving the grid (which stores or drops the row's
// pending change).
#include "grid/TDBGrid.h"

#include "grid/TDBGridInplaceEdit.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"

#include <QApplication>
#include <QFocusEvent>

namespace {

// Kinds of field whose text cannot be edited in place: they would need a
// text-setting handler, and none exists here.
bool IsUneditableType(TFieldType Type)
{
    switch (Type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TDBGrid::GridFocused() const
{
    const QWidget* focus = window()->focusWidget();
    return focus == this || (FInplaceEdit && focus == FInplaceEdit);
}

bool TDBGrid::CanEditShow() const
{
    return (FOptions & dgEditing) && GridFocused() && FColumns.Count() > 0 && !CellRect(FCol, FRow).isEmpty();
}

void TDBGrid::SetEditorMode(bool Value)
{
    if (Value)
        ShowEditor();
    else
        HideEditor();
}

void TDBGrid::ShowEditor(bool CaretAtEnd)
{
    MakeColVisible(FCol);
    if (!CanEditShow())
        return;
    if (!FInplaceEdit) {
        FInplaceEdit = new TDBGridInplaceEdit(this);
        connect(FInplaceEdit, &QLineEdit::textChanged, this, [this](const QString& text) { FEditText = text; });
    }
    // An open editor keeps what it holds.
    if (!FEditorMode)
        LoadEditor();
    FEditorMode = true;
    PlaceEditor();
    FInplaceEdit->show();
    FInplaceEdit->setFocus();
    if (CaretAtEnd) {
        FInplaceEdit->deselect();
        FInplaceEdit->end(false);
    }
}

void TDBGrid::PlaceEditor()
{
    // Only the part of the cell in view: the editor keeps its caret inside
    // its own width, which a wide column would carry out of sight.
    if (FInplaceEdit && FEditorMode)
        FInplaceEdit->setGeometry(CellRect(FCol, FRow) & viewport()->rect());
}

void TDBGrid::HideEditor()
{
    if (!FEditorMode)
        return;
    FEditorMode = false;
    FDataLink->SetModified(false);
    if (FInplaceEdit) {
        // Keep the focus in the grid when it was in the editor, also while
        // the window is inactive (an error box is open).
        if (window()->focusWidget() == FInplaceEdit)
            setFocus();
        FInplaceEdit->hide();
    }
    InvalidateCell(FCol, FRow);
}

void TDBGrid::LoadEditor()
{
    if (!FInplaceEdit)
        return;
    TField* field = Active() ? SelectedField() : nullptr;
    const QString text = field ? field->Text() : QString();
    int maxLength = 32767;
    if (field && (field->DataType() == ftString || field->DataType() == ftWideString) && field->Size() > 0)
        maxLength = field->Size();
    const TAlignment alignment = FColumns.Count() >= FCol ? FColumns[FCol - 1]->Alignment() : taLeftJustify;
    FInplaceEdit->setAlignment(alignment == taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                               : alignment == taCenter     ? Qt::AlignHCenter | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter);
    FInplaceEdit->setFont(font());
    // A screen reader names the editor after its column.
    FInplaceEdit->setAccessibleName(FColumns.Count() >= FCol ? FColumns[FCol - 1]->Title() : QString());
    FInplaceEdit->setMaxLength(maxLength);
    FInplaceEdit->setText(text);
    FEditText = text;
    FInplaceEdit->selectAll();
    FDataLink->SetModified(false);
}

void TDBGrid::StoreEditorText()
{
    if (Active() && FDataLink->Modified())
        FDataLink->UpdateRecord();
}

bool TDBGrid::ColumnCanModify(int Col) const
{
    if (FReadOnly || !Active() || FDataLink->ReadOnly() || Col < 1 || Col > FColumns.Count())
        return false;
    const TColumn* column = FColumns[Col - 1];
    const TField* field = column->Field();
    return field && !column->ReadOnly() && field->CanModify() && !IsUneditableType(field->DataType());
}

bool TDBGrid::CellEditable(int Col) const
{
    return (FOptions & dgEditing) && ColumnCanModify(Col);
}

bool TDBGrid::EditCanModify()
{
    if (!ColumnCanModify(FCol))
        return false;
    return FDataLink->Edit();
}

bool TDBGrid::IsLeaving(const QFocusEvent* event) const
{
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == this || focus == FInplaceEdit || isAncestorOf(focus))
        return false;
    return focus->window() == window();
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    InvalidateCell(FCol, FRow);
    Flush();
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (FDestroying)
        return;
    InvalidateCell(FCol, FRow);
    if (IsLeaving(event))
        Guarded([&] { LeaveGrid(); });
    Flush();
}

void TDBGrid::EditorFocusOut(QFocusEvent* event)
{
    if (FDestroying)
        return;
    if (IsLeaving(event))
        Guarded([&] { LeaveGrid(); });
}

void TDBGrid::LeaveGrid()
{
    if (!Active()) {
        HideEditor();
        return;
    }
    try {
        if ((FOptions & dgCancelOnExit) && UntouchedInsert())
            DataSet()->Cancel();
        else
            StoreEditorText();
    } catch (...) {
        // The operator goes back to the cell before the error is shown.
        if (FEditorMode && FInplaceEdit)
            FInplaceEdit->setFocus();
        else
            setFocus();
        throw;
    }
    HideEditor();
}
