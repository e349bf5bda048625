// TIBRowSlot: a typed view over one row slot of the record set. A slot is a
// header, one cell descriptor per result column, then the cells. Every record
// buffer of the record set (window buffers, the model row, the edit
// snapshot, the spare slots and each slot of the row cache) has this layout,
// and the row cache is a plain array of such slots, so the layout is fixed
// byte for byte; the view only names its parts. Values are read and written
// with memcpy: the slots are plain bytes.
//
// The view does not own the bytes. TIBRowSlot writes; TIBConstRowSlot only
// reads.
#pragma once

#include "ibclient/dataset/TDataSetTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

enum TCachedUpdateStatus : std::uint8_t {
    cusUnmodified = 0,
    cusModified = 1,
    cusInserted = 2,
    cusDeleted = 3,
    cusUninserted = 4
};

template <class Byte>
class TIBRowSlotView {
public:
    static constexpr int HeaderSize = 24;
    static constexpr int DescriptorSize = 24;

    explicit TIBRowSlotView(Byte* Slot) : FSlot(Slot) {}
    template <class Other>
        requires std::is_const_v<Byte> && (!std::is_const_v<Other>)
    TIBRowSlotView(TIBRowSlotView<Other> Slot) : FSlot(Slot.Bytes()) {}

    Byte* Bytes() const { return FSlot; }
    // Where column Column's descriptor starts, from the start of the slot.
    static constexpr int Descriptor(int Column) { return HeaderSize + Column * DescriptorSize; }

    // --- header
    TBookmarkFlag BookmarkFlag() const { return static_cast<TBookmarkFlag>(Get<std::uint8_t>(kBookmarkFlag)); }
    void SetBookmarkFlag(TBookmarkFlag Value) const { Put<std::uint8_t>(kBookmarkFlag, static_cast<std::uint8_t>(Value)); }
    TCachedUpdateStatus CachedUpdateStatus() const
    {
        return static_cast<TCachedUpdateStatus>(Get<std::uint8_t>(kCachedUpdateStatus));
    }
    void SetCachedUpdateStatus(TCachedUpdateStatus Value) const
    {
        Put<std::uint8_t>(kCachedUpdateStatus, static_cast<std::uint8_t>(Value));
    }
    TUpdateStatus UpdateStatus() const { return static_cast<TUpdateStatus>(Get<std::uint8_t>(kUpdateStatus)); }
    void SetUpdateStatus(TUpdateStatus Value) const { Put<std::uint8_t>(kUpdateStatus, static_cast<std::uint8_t>(Value)); }
    int ColumnCount() const { return Get<std::int16_t>(kColumnCount); }
    void SetColumnCount(int Value) const { Put<std::int16_t>(kColumnCount, static_cast<std::int16_t>(Value)); }
    // -1: none.
    std::int32_t RecordNumber() const { return Get<std::int32_t>(kRecordNumber); }
    void SetRecordNumber(std::int32_t Value) const { Put<std::int32_t>(kRecordNumber, Value); }
    // -1 (cached updates only).
    void SetSavedOffset(std::int32_t Value) const { Put<std::int32_t>(kSavedOffset, Value); }

    // --- cell descriptors
    // The column's SQL type without the nullable bit.
    int SqlType(int Column) const { return Get<std::int16_t>(Descriptor(Column) + kSqlType); }
    void SetSqlType(int Column, int Value) const { Put<std::int16_t>(Descriptor(Column) + kSqlType, static_cast<std::int16_t>(Value)); }
    int Scale(int Column) const { return Get<std::int16_t>(Descriptor(Column) + kScale); }
    void SetScale(int Column, int Value) const { Put<std::int16_t>(Descriptor(Column) + kScale, static_cast<std::int16_t>(Value)); }
    void SetNullable(int Column, bool Value) const { Put<std::uint8_t>(Descriptor(Column) + kNullable, Value ? 1 : 0); }
    bool IsNull(int Column) const { return Get<std::uint8_t>(Descriptor(Column) + kIsNull) != 0; }
    void SetIsNull(int Column, bool Value) const { Put<std::uint8_t>(Descriptor(Column) + kIsNull, Value ? 1 : 0); }
    void SetCharSize(int Column, int Value) const { Put<std::int16_t>(Descriptor(Column) + kCharSize, static_cast<std::int16_t>(Value)); }
    // Bytes reserved for the cell.
    int DataSize(int Column) const { return Get<std::int32_t>(Descriptor(Column) + kDataSize); }
    void SetDataSize(int Column, int Value) const { Put<std::int32_t>(Descriptor(Column) + kDataSize, Value); }
    // Bytes in use (text).
    int DataLength(int Column) const { return Get<std::int32_t>(Descriptor(Column) + kDataLength); }
    void SetDataLength(int Column, int Value) const { Put<std::int32_t>(Descriptor(Column) + kDataLength, Value); }
    // Where the cell lies, from the start of the slot.
    int DataOffset(int Column) const { return Get<std::int32_t>(Descriptor(Column) + kDataOffset); }
    void SetDataOffset(int Column, int Value) const { Put<std::int32_t>(Descriptor(Column) + kDataOffset, Value); }

    // --- cells
    Byte* Cell(int Column) const { return FSlot + DataOffset(Column); }
    // A value of type T at Offset bytes into the slot.
    template <class T>
    T Read(int Offset) const
    {
        T value;
        std::memcpy(&value, FSlot + Offset, sizeof value);
        return value;
    }
    template <class T>
    void Write(int Offset, const T& Value) const
    {
        std::memcpy(FSlot + Offset, &Value, sizeof Value);
    }

private:
    // Header.
    static constexpr int kBookmarkFlag = 0;       // uint8, TBookmarkFlag
    static constexpr int kCachedUpdateStatus = 1; // uint8, TCachedUpdateStatus
    static constexpr int kUpdateStatus = 2;       // uint8, TUpdateStatus
    static constexpr int kColumnCount = 4;        // int16
    static constexpr int kRecordNumber = 8;       // int32
    static constexpr int kSavedOffset = 12;       // int32
    // Cell descriptor, at HeaderSize + column × DescriptorSize.
    static constexpr int kSqlType = 0;     // int16
    static constexpr int kScale = 2;       // int16
    static constexpr int kNullable = 4;    // uint8
    static constexpr int kIsNull = 5;      // uint8
    static constexpr int kCharSize = 6;    // int16
    static constexpr int kDataSize = 8;    // int32
    static constexpr int kDataLength = 12; // int32
    static constexpr int kDataOffset = 16; // int32

    template <class T>
    T Get(int Offset) const
    {
        return Read<T>(Offset);
    }
    template <class T>
    void Put(int Offset, T Value) const
    {
        Write<T>(Offset, Value);
    }

    Byte* FSlot;
};

using TIBRowSlot = TIBRowSlotView<std::byte>;
using TIBConstRowSlot = TIBRowSlotView<const std::byte>;

// Whether two slots hold exactly the same value in a column: both null, or
// the same characters of a text (a CHAR's without the engine's padding), or
// the same bytes of any other cell.
bool SameCell(TIBConstRowSlot A, TIBConstRowSlot B, int Column);
// Copies one column's value, descriptor and cell, between slots of the same layout.
void CopyCell(TIBRowSlot To, TIBConstRowSlot From, int Column);

// A slot of its own (the model row, the edit snapshot, a spare), freed with it.
struct TIBSlotFree {
    void operator()(std::byte* p) const { std::free(p); }
};
using TIBOwnedSlot = std::unique_ptr<std::byte, TIBSlotFree>;
// A copy of the Size bytes of Slot; raises std::bad_alloc when refused.
TIBOwnedSlot CopyOfSlot(const std::byte* Slot, std::size_t Size);
