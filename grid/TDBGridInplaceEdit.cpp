/*
 * The text box the grid opens over its current cell. Each key is sorted in turn. System keys are
 * ignored so they go elsewhere. Row moves, Esc, Enter and the other grid keys go to the grid's
 * KeyDown. Keys that change the text, the context menu's editing commands and committed
 * input-method text must pass the field's character check and the grid's EditCanModify before the
 * text box applies them and the link is marked modified. Middle clicks are swallowed, the wheel
 * goes to the grid's viewport, and focus loss is reported to the grid.
 */
#include "grid/TDBGridInplaceEdit.h"

#include "grid/TDBGrid.h"
#include "grid/TGridDataLink.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include <memory>

TDBGridInplaceEdit::TDBGridInplaceEdit(TDBGrid* Grid) : QLineEdit(Grid->viewport()), FGrid(Grid)
{
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(false);
    setDragEnabled(false);
    // Composed characters arrive as input-method events and are checked as
    // typed ones are (ProcessInputMethod).
    setAttribute(Qt::WA_InputMethodEnabled, true);
    hide();
}

bool TDBGridInplaceEdit::IsGridKey(const QKeyEvent* event)
{
    // Only Shift, Ctrl and Alt count in the comparisons below. For example, Ctrl+Delete goes to
    // the grid, while Delete alone stays with the editor and edits the text.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return !(mods & Qt::AltModifier);
    case Qt::Key_Insert:
        // With Shift or Ctrl, Insert is not a grid key and reaches the change check below, where
        // it may match a paste shortcut.
        return mods == Qt::NoModifier;
    case Qt::Key_Delete:
        return mods == Qt::ControlModifier;
    default:
        return false;
    }
}

bool TDBGridInplaceEdit::IsChangeKey(const QKeyEvent* event)
{
    // These are the platform's standard text-changing shortcuts, so each platform's own bindings
    // count.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Delete) || event->matches(QKeySequence::Backspace)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine))
        return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    // A key counts as typed when its first character is printable (code 32 or above, not 127) and
    // Ctrl is not held.
    return !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127
           && !(event->modifiers() & Qt::ControlModifier);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    // Guarded makes an exception from the character check or the edit request go to the host's
    // ShowError instead of unwinding through the toolkit's event dispatch.
    FGrid->Host().Guarded(FGrid, [&] { ProcessKey(event); });
}

void TDBGridInplaceEdit::ProcessKey(QKeyEvent* event)
{
    // The key is ignored so that it propagates to the editor's parent and does not reach the text
    // box.
    if (TDBGrid::IsSystemKey(event)) {
        event->ignore();
        return;
    }
    if (IsGridKey(event)) {
        FGrid->KeyDown(event->key(), event->modifiers());
        return;
    }
    if (event->key() == Qt::Key_F2) {
        // F2 drops the selection and puts the caret at the end of the text.
        deselect();
        end(false);
        return;
    }
    if (!IsChangeKey(event)) {
        // Caret moves, selection, copy: the text box's own business.
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127
                       && !(event->modifiers() & Qt::ControlModifier);
    // Only typed text is checked character by character. Backspace, Delete and paste keys carry no
    // printable text and skip this check. A key is beeped and dropped when no field is active or
    // any character is refused.
    if (typed) {
        TField* field = FGrid->Active() ? FGrid->SelectedField() : nullptr;
        for (QChar c : text) {
            if (!field || !field->IsValidChar(c)) {
                FGrid->Beep();
                return;
            }
        }
    }
    // Keep the editor alive across the edit request: a failing request may
    // show an error box, and the row's reload may replace the text.
    QPointer<TDBGridInplaceEdit> self(this);
    // If the grid refuses the change, or the editor was deleted while EditCanModify ran, the key
    // is dropped without touching any member.
    if (!FGrid->EditCanModify() || !self)
        return;
    QLineEdit::keyPressEvent(event);
    // The flag records that the editor now holds text that has not yet been stored.
    FGrid->DataLink()->SetModified(true);
}

void TDBGridInplaceEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is owned here and deleted when exec returns.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The commands that change the text go through the same check as typing.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        void (QLineEdit::*command)() = nullptr;
        // The standard menu's entries are recognised by their object names. Entries that do not
        // change the text, such as copy and select all, keep their own behaviour.
        if (name == QLatin1String("edit-cut"))
            command = &QLineEdit::cut;
        else if (name == QLatin1String("edit-paste"))
            command = &QLineEdit::paste;
        else if (name == QLatin1String("edit-delete"))
            command = &QLineEdit::del;
        else if (name == QLatin1String("edit-undo"))
            command = &QLineEdit::undo;
        else if (name == QLatin1String("edit-redo"))
            command = &QLineEdit::redo;
        if (!command)
            continue;
        // Removing the built-in connections makes the command run only through the check below.
        action->disconnect();
        connect(action, &QAction::triggered, this, [this, command] {
            // The inner lambda captures this and command by reference from the outer lambda; they
            // stay valid because the lambda is called at once.
            FGrid->Host().Guarded(FGrid, [&] {
                QPointer<TDBGridInplaceEdit> self(this);
                if (!FGrid->EditCanModify() || !self)
                    return;
                (this->*command)();
                FGrid->DataLink()->SetModified(true);
            });
        });
    }
    // exec blocks until the menu closes, and the triggered handlers run inside it, while the menu
    // still exists.
    menu->exec(event->globalPos());
}

void TDBGridInplaceEdit::mousePressEvent(QMouseEvent* event)
{
    // The middle button would paste the selection without the check.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TDBGridInplaceEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The release is swallowed too, so neither half of a middle click reaches the text box.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TDBGridInplaceEdit::wheelEvent(QWheelEvent* event)
{
    // The wheel moves the grid's rows, as over any other cell.
    QCoreApplication::sendEvent(FGrid->viewport(), event);
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The base class handles the focus loss first, and then the grid is told, with the event's
    // reason.
    FGrid->EditorFocusOut(event);
}

void TDBGridInplaceEdit::inputMethodEvent(QInputMethodEvent* event)
{
    FGrid->Host().Guarded(FGrid, [&] { ProcessInputMethod(event); });
}

void TDBGridInplaceEdit::ProcessInputMethod(QInputMethodEvent* event)
{
    const QString text = event->commitString();
    // When nothing is committed and nothing is replaced, the event only updates the preedit
    // display.
    if (text.isEmpty() && event->replacementLength() == 0) {
        // A composition under way is only shown; the text is unchanged.
        QLineEdit::inputMethodEvent(event);
        return;
    }
    TField* field = FGrid->Active() ? FGrid->SelectedField() : nullptr;
    for (QChar c : text) {
        // Committed text also bypasses IsChangeKey, so control characters are refused here as well
        // as characters the field rejects.
        if (!field || c.unicode() < 32 || c.unicode() == 127 || !field->IsValidChar(c)) {
            FGrid->Beep();
            // The refused composition is cleared so that it does not stay shown in the box.
            ClearComposition();
            return;
        }
    }
    QPointer<TDBGridInplaceEdit> self(this);
    if (!FGrid->EditCanModify() || !self) {
        // The composition is cleared only if the editor still exists after EditCanModify ran.
        if (self)
            ClearComposition();
        return;
    }
    QLineEdit::inputMethodEvent(event);
    FGrid->DataLink()->SetModified(true);
}

void TDBGridInplaceEdit::ClearComposition()
{
    // A default-constructed event, with no commit and no preedit, ends any composition the box is
    // showing.
    QInputMethodEvent clear;
    QLineEdit::inputMethodEvent(&clear);
}
