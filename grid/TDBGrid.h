// TDBGrid is defined in grid/TDBGrid.cpp and grid/TDBGrid.<concern>.cpp (layout,
// paint, frames, reactions, keys, mouse, editor); each section below names its file.
//
// TDBGrid: the record grid. A custom-painted scroll area that shows the rows
// of a record set through a data source, one column per visible field, with
// a title row, an indicator column marking the current row, an in-place
// editor (TDBGridInplaceEdit) and the keys and mouse actions that browse,
// edit, insert, append and delete rows.
//
// The grid keeps no rows of its own: its link (TGridDataLink) asks the record
// set for a window of buffers exactly as high as the visible data rows, and
// every cell is drawn from those buffers when the grid paints. The grid
// follows the record set's notifications synchronously, including the moves
// the program makes with no event loop running, and paints synchronously at
// most once per FrameInterval; whatever it could not paint at once stays a
// pending update, so the last state is always painted. Between two frames,
// once every row waits for a paint anyway, a notification keeps the current
// row and the row count and leaves the rest (the scroll bar, the window's
// size, the paint) to the next frame.
//
// Errors raised by the operator's actions (a refused post, text a field
// cannot take) never unwind through the toolkit: every event handler catches
// at its own boundary and hands the error to the grid's host (TDBGridHost),
// through which the program also answers the delete question and beeps.
#pragma once

#include "grid/GridNavigation.h"
#include "grid/TDBGridColumns.h"
#include "grid/TDBGridHost.h"
#include "grid/TGridLinkReactions.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRegion>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDBGridInplaceEdit;
class TGridDataLink;

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
    dgTitleClick = 1u << 13,
    dgTitleHotTrack = 1u << 14,
};
using TDBGridOptions = unsigned;

// The options a new grid has. Titles, indicator, lines, single-cell
// selection and the classic look are fixed; dgEditing, dgTabs,
// dgColumnResize, dgConfirmDelete, dgCancelOnExit and dgTitleClick can be
// switched.
constexpr TDBGridOptions DefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines
                                              | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit
                                              | dgTitleClick | dgTitleHotTrack;

class TDBGrid : public QAbstractScrollArea, private TGridLinkReactions {
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    // The desktop's default sans-serif font with 11-pixel characters: the
    // window's font, which the grid takes for cells and titles.
    static QFont DesignFont();

    // Whether a key is the desktop's rather than the grid's: Alt or Meta is
    // held (a menu's access key, a window manager's command). Such a key
    // types nothing in the grid or its editor and does nothing else there.
    // AltGr is no such key: on X it arrives as a typed character without
    // Alt ("[", "@", "€" on Italian keyboards), since it only selects
    // the key's third level.
    static bool IsSystemKey(const QKeyEvent* event);

    // What the grid asks of the program (questions, the beep, errors). A
    // new grid has a host that needs no program; SetHost replaces it.
    TDBGridHost& Host() const { return *FHost; }
    void SetHost(std::unique_ptr<TDBGridHost> Value);

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TGridDataLink* DataLink() const { return FDataLink.get(); }

    // Title font; the grid's own font until one is set.
    QFont TitleFont() const;
    void SetTitleFont(const QFont& Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions Value);

    TDBGridColumns& Columns() { return FColumns; }
    const TDBGridColumns& Columns() const { return FColumns; }

    // Grid coordinates: column 0 is the indicator, row 0 the titles; data
    // row i shows buffer i - 1 of the link's window.
    int Row() const { return FRow; }
    int Col() const { return FCol; }
    int RowCount() const { return FRowCount; }
    int ColCount() const { return FColumns.Count() + 1; }
    // The current column's field, or nullptr.
    TField* SelectedField() const;
    // Whether the grid shows an open record set.
    bool Active() const;
    // Data rows that show a record (at most the visible ones).
    int DataRowCount() const;
    // The text a data cell shows (Col and Row from 1), empty for a cell
    // without a record.
    QString CellText(int Col, int Row) const;
    // Whether the current row's cell in column Col takes typing: the grid,
    // the column and the record set's statements allow it.
    bool CellEditable(int Col) const;
    // Data rows that fit wholly below the title row.
    int VisibleRowCount() const;
    // Pixel sizes, not counting the grid line below a row / right of a column.
    int DefaultRowHeight() const { return FRowHeight; }
    int TitleRowHeight() const { return FTitleHeight; }
    int ColWidth(int Col) const;
    // A cell's rectangle in the viewport, empty when it is out of view.
    QRect CellRect(int Col, int Row) const;
    // The first data column in view (the horizontal bar scrolls columns).
    int LeftCol() const { return FLeftCol; }

    bool EditorMode() const { return FEditorMode; }
    // Opens (when the grid may show an editor) or closes the editor.
    void SetEditorMode(bool Value);
    // The in-place editor, or nullptr before it is first needed.
    TDBGridInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    // The grid's copy of the editor's text.
    const QString& EditText() const { return FEditText; }

    // Painting, counted for tests and benchmarks.
    int PaintCount() const { return FPaintCount; }
    QRegion LastPaintedRegion() const { return FLastPainted; }
    // Characters refused with the default beep.
    int BeepCount() const { return FBeepCount; }
    // The shortest time between two synchronous paints, in milliseconds.
    // Only a walk with no event loop meets it (the operator's own moves are
    // painted by the event loop as soon as they return); 25 paints a second
    // follow rows flying past as well as 60 do, at less than half the cost.
    static constexpr int FrameInterval = 40;

    // ---- Asked by the in-place editor --------------------------------------
    // Handles a row or grid key (arrows, Tab, Esc, Enter, Insert,
    // Ctrl+Delete) as if pressed in the grid.
    void KeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // May the current cell be changed; puts the row into edit state.
    bool EditCanModify();
    // Refuses a character with the default beep.
    void Beep();
    // The editor lost the focus; the grid is left when it went elsewhere
    // in the window.
    void EditorFocusOut(QFocusEvent* event);

    // Released over a title (dgTitleClick); nothing in the program uses it.
    using TTitleClickEvent = std::function<void(TColumn* Column)>;
    void SetOnTitleClick(TTitleClickEvent Value) { FOnTitleClick = std::move(Value); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum TGridState { gsNormal, gsTitlePressed, gsColMoving, gsColSizing };

    static constexpr int IndicatorColWidth = 11;
    // A column without a field (the one a closed record set leaves).
    static constexpr int DefaultColWidth = 64;
    // The pointer may be this far from a title boundary to grab it.
    static constexpr int SizingMargin = 2;

    // ---- Following the record set (TDBGrid.reactions.cpp) --------------------
    void LinkActive(bool Value) override;
    void EditingChanged() override;
    void DataChanged() override;
    void Scroll(int Distance) override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;
    void FocusField(TField** Field) override;

    // ---- Layout and measuring (TDBGrid.layout.cpp) ---------------------------
    TDataSet* DataSet() const;
    void InternalLayout();
    // One pass of InternalLayout, in its steps.
    void LayOutOnce();
    // The field map: every visible field, in field-list order.
    std::vector<TField*> MapFields(TDataSet* DataSet);
    // Columns follow the map; a closed record set leaves none.
    void MatchColumns(TDataSet* DataSet, const std::vector<TField*>& Mapped);
    // Row heights, column widths and tab stops from the fonts and fields.
    void MeasureRows();
    void MeasureColumns(TDataSet* DataSet);
    void UpdateRowCount();
    void UpdateActive();
    int RowPitch() const { return FRowHeight + 1; }
    int DataTop() const { return FTitleHeight + 1; }
    int ColLeft(int Col) const;
    // Hit test in viewport coordinates: the cell, -1 when outside.
    void CellAt(const QPoint& Pos, int& Col, int& Row) const;
    // The title boundary under X (the column left of it), or 0.
    int SizingColAt(const QPoint& Pos) const;
    bool ColumnTabStop(int Index) const;
    std::vector<bool> TabStops() const;

    // ---- Scrolling and frame pacing (TDBGrid.frames.cpp) ---------------------
    void UpdateScrollBar(bool Force = false);
    void UpdateHorizontalBar();
    void ScrollBarAction(int Action);
    void ThumbReleased();
    void MakeColVisible(int Col);
    void Invalidate(const QRect& Rect);
    void InvalidateAll();
    // The data rows and their indicator cells, not the titles.
    void InvalidateData();
    void InvalidateRow(int Row);
    void InvalidateCell(int Col, int Row);
    // Paints what is pending now, unless a paint ran less than a frame ago
    // (a frame and a half when the event loop painted last: see FrameDue).
    void Flush();
    // Whether a reaction may only note that it came: every data row waits
    // for a paint already, the last paint is less than a frame old, the
    // editor is closed and no screen reader listens. The current row and
    // the row count still follow at once (paints read them); the scroll
    // bar and the paint follow once a frame.
    bool MayDefer() const;
    void Defer();
    // Brings the scroll bar up to the noted reactions; called by the next
    // reaction that does its whole work, when the event loop runs (a posted
    // event) and when an operator's action ends.
    void SettleDeferred();
    bool SettleEventArrived(const QEvent* event);
    bool FrameDue() const;
    // Milliseconds of a monotonic clock.
    static qint64 FrameClock();

    // ---- Painting (TDBGrid.paint.cpp) ----------------------------------------
    void DrawCell(class QPainter& Painter, int Col, int Row, const QRect& Rect);
    void DrawTitle(QPainter& Painter, int Col, const QRect& Rect);

    // ---- The editor's life and the focus (TDBGrid.editor.cpp) ----------------
    bool CanEditShow() const;
    bool GridFocused() const;
    void ShowEditor(bool CaretAtEnd = false);
    void PlaceEditor();
    void HideEditor();
    void LoadEditor();
    // Stores pending editor text into the field (through the link).
    void StoreEditorText();
    // Whether the grid, the column and the record set let column Col change.
    bool ColumnCanModify(int Col) const;
    void LeaveGrid();
    bool IsLeaving(const QFocusEvent* event) const;

    // ---- Keys and the moves they make (TDBGrid.keys.cpp) ---------------------
    void TypeCharacter(QKeyEvent* event);
    void MoveRow(TGridRowMove Move);
    void DoUp();
    void DoDown();
    void DoTab(bool Backward);
    void DoEscape();
    void DoInsert();
    void DoDelete();
    void SelectCol(int Col);
    void MoveToRow(int Row);
    bool UntouchedInsert() const;

    // ---- Mouse and titles (TDBGrid.mouse.cpp) --------------------------------
    void TitlePress(QMouseEvent* event, int Col);
    void MoveColumn(int From, int To);
    void CancelMode();

    // ---- Screen reader and error boundary (TDBGrid.cpp) ----------------------
    // Tells a listening screen reader (TDBGridAccessible's Notify
    // functions); nothing while the grid is being destroyed.
    void Announce(void (*Notify)(TDBGrid*));
    void AnnounceValue(TField* Field);
    // Runs an event handler's work and shows an error that escapes it
    // through the host.
    void Guarded(const std::function<void()>& Work) noexcept;

    std::unique_ptr<TDBGridHost> FHost;
    std::unique_ptr<TGridDataLink> FDataLink;
    TDBGridColumns FColumns;
    TDBGridInplaceEdit* FInplaceEdit = nullptr;
    QFont FTitleFont;
    bool FTitleFontSet = false;
    bool FReadOnly = false;
    TDBGridOptions FOptions = DefaultGridOptions;

    int FRow = 1;
    int FCol = 1;
    int FRowCount = 2;
    int FLeftCol = 1;
    int FRowHeight = 17;
    int FTitleHeight = 17;
    int FLayoutDepth = 0;
    bool FLayoutAgain = false; // a layout was asked for while one ran

    bool FEditorMode = false;
    QString FEditText;
    bool FLoadingEditor = false;

    // Vertical bar as last set: -1 hidden, 0 five positions, 1 proportional.
    int FBarMode = -2;
    int FBarMin = 0, FBarMax = 0, FBarPage = 0, FBarValue = -1;

    TGridState FGridState = gsNormal;
    int FPressedCol = 0;
    int FSizingCol = 0;
    int FSizingOffset = 0;
    QPoint FPressPos;
    int FWheelDelta = 0;

    bool FDeferred = false;       // a reaction noted its change only
    bool FSettlePosted = false;   // the event that settles it is on its way
    QRegion FPending;
    bool FAllPending = false;  // the whole viewport waits for a paint
    bool FRowsPending = false; // everything below the titles does
    qint64 FLastPaint = -FrameInterval; // FrameClock() of the last paint
    bool FLoopPainted = false; // the last paint came from the event loop, not Flush
    bool FFlushing = false;
    int FPaintCount = 0;
    QRegion FLastPainted;
    int FBeepCount = 0;

    TTitleClickEvent FOnTitleClick;
    bool FDestroying = false;
};
