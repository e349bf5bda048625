// TGridLinkReactions: what the grid does when its link (TGridDataLink) hears
// from the record set. The grid implements it privately, so that these
// reactions are the link's to call and nobody else's.
#pragma once

class TField;

class TGridLinkReactions {
public:
    // The record set opened (true) or closed (false).
    virtual void LinkActive(bool Value) = 0;
    // The record set's state changed (browse, edit, insert).
    virtual void EditingChanged() = 0;
    // The rows in the window changed as a whole.
    virtual void DataChanged() = 0;
    // The window moved Distance rows (0: only the active row moved).
    virtual void Scroll(int Distance) = 0;
    // The fields changed (order, visibility, display width).
    virtual void LayoutChanged() = 0;
    // A field of the active row changed (nullptr: the whole row).
    virtual void RecordChanged(TField* Field) = 0;
    // The record set is about to post or move: pending editor text goes in.
    virtual void UpdateData() = 0;
    // A field wants the focus; *Field is cleared when the grid took it.
    virtual void FocusField(TField** Field) = 0;

protected:
    ~TGridLinkReactions() = default;
};
