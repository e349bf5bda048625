// TIBCellRules: the rules of each kind of cell in a row slot, kept together
// per kind: how many bytes its cell reserves, how a fetched value fills it,
// and how its value is bound as a parameter of a write statement; and the
// field definition a column gets. The kind of a column is decided once at
// opening from its type, scale and field.
#pragma once

#include "ibclient/dataset/TField.h"
#include "ibclient/ibdataset/TIBRowSlot.h"

#include <optional>

class TIBXSQLVAR;

enum class TCellKind { Text, Double, Int32, Currency, ScaledDouble, Bcd, Int64, TimeStamp, Date, Time, Boolean, Raw };

class TIBCellRules {
public:
    // What the field definition of a select column says.
    struct TFieldShape {
        TFieldType Type;
        int Size;
        int Precision;
    };
    // The definition of Column in a statement of SQL dialect Dialect;
    // FloatField when a floating-point field stands for it already. None for
    // arrays, D_FLOAT, quads and unknown types.
    static std::optional<TFieldShape> FieldShapeOf(const TIBXSQLVAR* Column, int Dialect, bool FloatField);
    // The kind of a column of SQL type Type (without the nullable bit) and
    // Scale; FloatField when the column's field is a floating-point field.
    static TCellKind KindOf(int Type, int Scale, bool FloatField);
    // Bytes the cell of a column of kind Kind reserves in every slot.
    static int CellSize(TCellKind Kind, const TIBXSQLVAR* Column);
    // Fills Column's cell of Slot from Var: its nullable flag always, and
    // when Var is not null its value and the not-null flag (a null leaves
    // the descriptor as it is).
    static void Fill(TCellKind Kind, TIBRowSlot Slot, int Column, TIBXSQLVAR* Var);
    // Sets Param to the value of Column's cell of Slot, which is not null.
    static void Bind(TCellKind Kind, TIBConstRowSlot Slot, int Column, TIBXSQLVAR* Param);
    // The value of Column's cell of Slot, which is not null, as text for a
    // message (numbers and dates by the regional settings).
    static QString Text(TCellKind Kind, TIBConstRowSlot Slot, int Column);

    // Between a cell and a field's value buffer (Field->DataSize() bytes;
    // text as UTF-16 characters ended by 0).
    // Whether Column's cell holds text (CHAR or VARCHAR).
    static bool HoldsText(TIBConstRowSlot Slot, int Column);
    // Copies Column's cell of Slot, which is not null, into Buffer. Text
    // that Field cannot show as it stands raises.
    static void ToField(TIBConstRowSlot Slot, int Column, const TField* Field, void* Buffer);
    // Sets Column's cell of Slot from Buffer, a value of Field (text not
    // empty); the cell's null flag is the caller's.
    static void FromField(TIBRowSlot Slot, int Column, const TField* Field, const void* Buffer);
};
