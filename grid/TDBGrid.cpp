// The record grid's properties, its host and its error boundary; the rest
// of the class is defined by concern in the TDBGrid.<concern>.cpp files.
#include "grid/TDBGrid.h"

#include "grid/TDBGridAccessible.h"
#include "grid/TDBGridInplaceEdit.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"
#include "ibclient/dataset/TDataSource.h"

#include <QScrollBar>

#include <algorithm>

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), FHost(std::make_unique<TDBGridHost>()),
      FDataLink(std::make_unique<TGridDataLink>(static_cast<TGridLinkReactions*>(this)))
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Characters composed by an input method or with dead keys arrive as
    // input-method events; they open the editor as typed characters do.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every pixel is ours: no background fill before a paint, so that
    // shifted rows keep their pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { Guarded([&] { ScrollBarAction(action); }); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this] { Guarded([&] { ThumbReleased(); }); });
    TDBGridAccessible::Install();
    InternalLayout();
}

TDBGrid::~TDBGrid()
{
    FDestroying = true;
    if (FInplaceEdit) {
        FInplaceEdit->disconnect();
        delete FInplaceEdit;
        FInplaceEdit = nullptr;
    }
}

void TDBGrid::SetHost(std::unique_ptr<TDBGridHost> Value)
{
    FHost = Value ? std::move(Value) : std::make_unique<TDBGridHost>();
}

QFont TDBGrid::DesignFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

TDataSource* TDBGrid::DataSource() const
{
    return FDataLink->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* Value)
{
    FDataLink->SetDataSource(Value);
    if (!FDataLink->Active())
        InternalLayout();
}

QFont TDBGrid::TitleFont() const
{
    return FTitleFontSet ? FTitleFont : font();
}

void TDBGrid::SetTitleFont(const QFont& Value)
{
    FTitleFont = Value;
    FTitleFontSet = true;
    InternalLayout();
}

void TDBGrid::SetReadOnly(bool Value)
{
    if (FReadOnly != Value) {
        FReadOnly = Value;
        InternalLayout();
    }
}

void TDBGrid::SetOptions(TDBGridOptions Value)
{
    // The look is fixed: titles, indicator and lines stay.
    FOptions = Value | dgTitles | dgIndicator | dgColLines | dgRowLines;
    FOptions &= ~(dgRowSelect | dgMultiSelect | dgAlwaysShowEditor);
    if (!(FOptions & dgEditing))
        HideEditor();
    InternalLayout();
}

TDataSet* TDBGrid::DataSet() const
{
    return FDataLink->DataSet();
}

bool TDBGrid::Active() const
{
    return FDataLink->Active();
}

TField* TDBGrid::SelectedField() const
{
    if (FCol < 1 || FCol > FColumns.Count())
        return nullptr;
    return FColumns[FCol - 1]->Field();
}

int TDBGrid::DataRowCount() const
{
    return Active() ? std::min(FDataLink->RecordCount(), FRowCount - 1) : 0;
}

void TDBGrid::Announce(void (*Notify)(TDBGrid*))
{
    if (!FDestroying)
        Notify(this);
}

void TDBGrid::AnnounceValue(TField* Field)
{
    if (FDestroying)
        return;
    if (!Field) {
        TDBGridAccessible::NotifyRows(this);
        return;
    }
    for (int i = 0; i < FColumns.Count(); ++i)
        if (FColumns[i]->Field() == Field)
            TDBGridAccessible::NotifyValue(this, i + 1);
}

void TDBGrid::Guarded(const std::function<void()>& Work) noexcept
{
    // An operator's action ends with the bar showing where it left the
    // record set.
    FHost->Guarded(this, [&] {
        Work();
        SettleDeferred();
    });
}

void TDBGrid::Beep()
{
    ++FBeepCount;
    FHost->Beep();
}
