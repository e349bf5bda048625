// TDataSet's fields, the copying of field data, the answers a concrete
// record set may refine, and the views (data sources and their links) the
// record set keeps informed.
#include "ibclient/dataset/TDataSet.h"

#include "ibclient/dataset/TBCDField.h"
#include "ibclient/dataset/TBlobField.h"
#include "ibclient/dataset/TBooleanField.h"
#include "ibclient/dataset/TDataLink.h"
#include "ibclient/dataset/TDataSource.h"
#include "ibclient/dataset/TDateTimeField.h"
#include "ibclient/dataset/TFMTBCDField.h"
#include "ibclient/dataset/TFloatField.h"
#include "ibclient/dataset/TIntegerField.h"
#include "ibclient/dataset/TLargeintField.h"
#include "ibclient/dataset/TStringField.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {
// Message of the base field data write, which refuses every change.
const char* const SDataSetReadOnly = "Cannot modify a read-only dataset";
// The %1 is filled with the field's name (or, in BindFields, its display name) through
// QString::arg.
const char* const SFieldNotFound = "Field '%1' not found";
} // namespace

// ---- Fields -----------------------------------------------------------------

TField* TDataSet::FindField(const QString& FieldName) const
{
    // Answers nullptr when no field has that name; FieldByName raises instead.
    return FFields.FindField(FieldName);
}

TField* TDataSet::FieldByName(const QString& FieldName) const
{
    TField* field = FFields.FindField(FieldName);
    // DatabaseError never returns, so the return below only ever hands back a found field.
    if (!field)
        DatabaseError(QString::fromLatin1(SFieldNotFound).arg(FieldName), this);
    return field;
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        const TFieldDef* def = FFieldDefs[i];
        // Object-typed definitions get no field here; any other definition creates its own field
        // with this record set as owner.
        if (!IsObjectFieldType(def->DataType()))
            def->CreateField(this);
    }
}

void TDataSet::BindFields(bool Binding)
{
    // The counters restart on both binding and unbinding, so after BindFields(false) they are all
    // zero and false.
    FCalcFieldsSize = 0;
    FBlobFieldCount = 0;
    FInternalCalcFields = false;
    for (TField* field : FFields) {
        if (Binding) {
            // Calculated and lookup fields have no column: FieldNo -1, and each reserves DataSize
            // + 1 bytes in the calculated area, e.g. DataSize 4 and 8 give FCalcFieldsSize 14.
            if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
                field->SetFieldNo(-1);
                FCalcFieldsSize += field->DataSize() + 1;
            } else {
                // Data and internal calculated fields are matched to a definition by name; a
                // missing one aborts the binding part way through.
                const TFieldDef* def = FFieldDefs.Find(field->FieldName());
                if (!def)
                    DatabaseError(QString::fromLatin1(SFieldNotFound).arg(field->DisplayName()), this);
                field->SetFieldNo(def->FieldNo());
                if (field->FieldKind() == fkInternalCalc)
                    FInternalCalcFields = true;
                if (field->IsBlob())
                    ++FBlobFieldCount;
            }
            field->Bind(true);
        } else {
            field->Bind(false);
            // An unbound field's number is 0, apart from the -1 of calculated fields while bound.
            field->SetFieldNo(0);
        }
    }
}

void TDataSet::DestroyFields()
{
    // Deletes from the end; the loop ends only because deleting a field takes it out of FFields.
    while (FFields.Count() > 0)
        delete FFields[FFields.Count() - 1];
}

TDataSet::TFieldClass TDataSet::GetFieldClass(TFieldType FieldType)
{
    // Several types share one class, e.g. ftAutoInc gets TIntegerField; types not listed answer
    // nullptr and get no field.
    switch (FieldType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        return &MakeField<TWideStringField>;
    case ftSmallint:
        return &MakeField<TSmallintField>;
    case ftInteger:
    case ftAutoInc:
        return &MakeField<TIntegerField>;
    case ftLargeint:
        return &MakeField<TLargeintField>;
    case ftFloat:
        return &MakeField<TFloatField>;
    case ftBCD:
        return &MakeField<TBCDField>;
    case ftFMTBcd:
        return &MakeField<TFMTBCDField>;
    case ftDate:
        return &MakeField<TDateField>;
    case ftTime:
        return &MakeField<TTimeField>;
    case ftDateTime:
    case ftTimeStamp:
        return &MakeField<TDateTimeField>;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return &MakeField<TBlobField>;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return &MakeField<TWideMemoField>;
    case ftBoolean:
        return &MakeField<TBooleanField>;
    default:
        return nullptr;
    }
}

// ---- Field data -------------------------------------------------------------

bool TDataSet::GetFieldData(TField*, void*, bool)
{
    // The base holds no rows, so every read answers that the field has no value.
    return false;
}

void TDataSet::SetFieldData(TField*, const void*, bool)
{
    // Refuses any write, null included, even though the base CanModify answers true.
    DatabaseError(QString::fromLatin1(SDataSetReadOnly), this);
}

// ---- Answers ------------------------------------------------------------------

bool TDataSet::CanModify()
{
    return true;
}

bool TDataSet::CanModifyField(const TField*)
{
    // A record set that refines only CanModify thereby governs every field.
    return CanModify();
}

int TDataSet::RecordCount()
{
    // -1 also means RecNo and RecordCount give no position to a view.
    return -1;
}

int TDataSet::RecNo()
{
    return -1;
}

bool TDataSet::IsSequenced()
{
    return true;
}

TUpdateStatus TDataSet::UpdateStatus()
{
    return usUnmodified;
}

// ---- Views --------------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Only the outermost call remembers the state; nested calls just count, e.g. two Disables need
    // two Enables before anything is sent.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls()
{
    // An Enable without a matching Disable is ignored, so the count never goes negative.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0) {
        // A state change is reported first; the remembered event (a layout change if one arrived
        // while disabled) goes out only when active both before and now.
        if (FDisableState != FState)
            DataEvent(deUpdateState, 0);
        if (FDisableState != dsInactive && FState != dsInactive)
            DataEvent(FEnableEvent, 0);
    }
}

void TDataSet::DataEvent(TDataEvent Event, TEventInfo Info)
{
    bool notifySources = !(ControlsDisabled() || FState == dsBlockRead);
    switch (Event) {
    case deFieldChange: {
        auto* field = reinterpret_cast<TField*>(Info);
        // Only changes to stored fields mark the row modified, not calculated or lookup fields.
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
            FModified = true;
        // Not while calculating: a calculated field being set would start
        // the calculation again.
        if (FState != dsSetKey && FState != dsCalcFields)
            GetCalcFields(ActiveBuffer());
        if (field)
            field->Change();
        break;
    }
    case dePropertyChange:
        FFieldDefs.SetUpdated(false);
        break;
    case deLayoutChange:
        // The layout change is not sent now; EnableControls sends it in place of the data set
        // change.
        if (ControlsDisabled())
            FEnableEvent = deLayoutChange;
        break;
    case deUpdateState:
        // A state change still reaches the sources while disabled, as deDisabledStateChange with 1
        // when active and 0 when inactive.
        if (ControlsDisabled()) {
            Event = deDisabledStateChange;
            Info = FState != dsInactive ? 1 : 0;
            notifySources = true;
            FEnableEvent = deLayoutChange;
        }
        break;
    default:
        break;
    }
    if (notifySources && !FDataSources.empty())
        NotifySources(Event, Info);
}

void TDataSet::NotifySources(TDataEvent Event, TEventInfo Info)
{
    // One source: no unlinking can disturb the walk, so no copy is made.
    if (FDataSources.size() == 1) {
        FDataSources.front()->DataEvent(Event, Info);
        return;
    }
    // A handler may unlink a source: walk a copy, skipping those that left.
    // The copy stays on the stack: a walk sends several events per row.
    const QVarLengthArray<TDataSource*, 4> sources(FDataSources.begin(), FDataSources.end());
    for (TDataSource* source : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
            source->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource* DataSource)
{
    FDataSources.push_back(DataSource);
    // The back pointer is set before UpdateState so the source reads this record set's state.
    DataSource->FDataSet = this;
    UpdateBufferCount();
    DataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource)
{
    // Cleared first so the source's UpdateState sees no record set and turns inactive; std::erase
    // drops every entry of this source.
    DataSource->FDataSet = nullptr;
    std::erase(FDataSources, DataSource);
    DataSource->UpdateState();
    UpdateBufferCount();
}
