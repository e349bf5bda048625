/*
 * Each notification the record set's link receives is forwarded, one call each, to the matching
 * TGridLinkReactions method of the grid given at construction.
 */
#include "grid/TGridDataLink.h"

#include "grid/TGridLinkReactions.h"

TGridDataLink::TGridDataLink(TGridLinkReactions* Grid) : FGrid(Grid)
{
    // Marks the link as belonging to a visual control.
    SetVisualControl(true);
}

void TGridDataLink::ActiveChanged()
{
    FGrid->LinkActive(Active());
}

void TGridDataLink::EditingChanged()
{
    FGrid->EditingChanged();
}

void TGridDataLink::DataSetChanged()
{
    FGrid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int Distance)
{
    FGrid->Scroll(Distance);
}

void TGridDataLink::LayoutChanged()
{
    FGrid->LayoutChanged();
}

void TGridDataLink::RecordChanged(TField* Field)
{
    FGrid->RecordChanged(Field);
}

void TGridDataLink::UpdateData()
{
    FGrid->UpdateData();
}

void TGridDataLink::FocusControl(TField** Field)
{
    // The pointer is passed on so that the grid can clear *Field when it takes the focus.
    FGrid->FocusField(Field);
}
