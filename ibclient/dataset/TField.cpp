/*
 * Implements the base field. It keeps the field's membership in a record set's field list, runs
 * the property setters that notify active views, and handles the raw value transfer. GetData and
 * SetData pass native bytes straight to the record set. For classes with a non-native form, they
 * convert through a zeroed scratch area. While Validate runs the validation hook, FValidating and
 * FValueBuffer send every read to the value being written. The text interface defers to the
 * get-text and set-text hooks when they are set. Each typed accessor here raises an access error
 * until a subclass overrides it.
 */
#include "ibclient/dataset/TField.h"

#include "ibclient/dataset/TDataSet.h"

#include <QVarLengthArray>

#include <cstring>

std::size_t TField::NameHash(QStringView Name)
{
    // FNV-1a over the code points as a case-insensitive comparison folds
    // them, so that two names it finds equal always hash alike. Field names
    // are looked up for every row of a walk: no string is built for this.
    std::size_t hash = 14695981039346656037u;
    // ASCII letters are lowered inline. Other characters are case-folded, and a surrogate pair is
    // first joined into one code point, so "Name" and "NAME" hash alike.
    for (qsizetype i = 0; i < Name.size(); ++i) {
        char32_t c = Name[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < Name.size() && Name[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), Name[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        hash = (hash ^ c) * 1099511628211u;
    }
    return hash;
}

bool IsObjectFieldType(TFieldType type)
{
    return type == ftADT || type == ftArray || type == ftReference || type == ftDataSet;
}

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField()
{
    // Taking the field out of the list stops the record set from holding a pointer to a destroyed
    // field.
    if (FDataSet)
        FDataSet->Fields().Remove(this);
}

void TField::SetDataSet(TDataSet* ADataSet)
{
    if (ADataSet == FDataSet)
        return;
    // Moving a field into or out of an open record set is refused before either list changes.
    if (FDataSet && FDataSet->Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), FDataSet);
    if (ADataSet && ADataSet->Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), ADataSet);
    if (FDataSet)
        FDataSet->Fields().Remove(this);
    if (ADataSet)
        ADataSet->Fields().Add(this);
    FDataSet = ADataSet;
}

void TField::SetFieldName(const QString& Value)
{
    FFieldName = Value;
    // The hash is recomputed with the name, so lookups that compare FNameHash first stay in step
    // with FFieldName.
    FNameHash = NameHash(Value);
}

void TField::SetSize(int Value)
{
    // Checked before storing: the base accepts only 0, and sized classes override CheckSize.
    CheckSize(Value);
    FSize = Value;
}

void TField::CheckSize(int Value) const
{
    if (Value != 0)
        DatabaseError(QStringLiteral("Invalid field size"));
}

void TField::SetReadOnly(bool Value)
{
    if (FReadOnly != Value) {
        FReadOnly = Value;
        // Read-only, visibility, label and width changes count as layout changes; alignment and
        // display formats count only as data-set changes.
        PropertyChanged(true);
    }
}

void TField::SetVisible(bool Value)
{
    if (FVisible != Value) {
        FVisible = Value;
        PropertyChanged(true);
    }
}

void TField::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        PropertyChanged(false);
    }
}

void TField::SetDisplayLabel(const QString& Value)
{
    if (FDisplayLabel != Value) {
        FDisplayLabel = Value;
        PropertyChanged(true);
    }
}

QString TField::DisplayName() const
{
    return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel;
}

int TField::DisplayWidth() const
{
    // Any width of 0 or below falls back to the class default.
    return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth();
}

void TField::SetDisplayWidth(int Value)
{
    if (FDisplayWidth != Value) {
        FDisplayWidth = Value;
        PropertyChanged(true);
    }
}

bool TField::IsBlob() const
{
    return false;
}

int TField::Index() const
{
    return FDataSet ? FDataSet->Fields().IndexOf(this) : -1;
}

void TField::PropertyChanged(bool LayoutAffected)
{
    // Views are notified only while the record set is open.
    if (FDataSet && FDataSet->Active())
        FDataSet->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange, 0);
}

// ---- Raw transfer -------------------------------------------------------------

bool TField::ReadNative(void* Buffer) const
{
    // During validation the hook reads the buffer given to Validate, where nullptr stands for the
    // null being written. A nullptr Buffer asks only whether a value is present.
    if (FValidating) {
        // The validation hook sees the value being written.
        if (Buffer && FValueBuffer)
            CopyValue(FValueBuffer, Buffer);
        return FValueBuffer != nullptr;
    }
    return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer, true);
}

void TField::CopyValue(const void* Source, void* Destination) const
{
    std::memcpy(Destination, Source, static_cast<std::size_t>(DataSize()));
}

bool TField::GetData(void* Buffer, bool NativeFormat) const
{
    if (!FDataSet)
        DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    // Native reads, and classes without a second form, go straight to the record set unless a
    // validation is running.
    if (NativeFormat || !HasNonNativeForm()) {
        if (FValidating)
            return ReadNative(Buffer);
        return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
    }
    // A presence check needs no conversion.
    if (!Buffer)
        return ReadNative(nullptr);
    QVarLengthArray<std::byte, 1024> native(NativeBufferSize()); // a path-sized text stays on the stack
    // The scratch area is zeroed so the conversion never sees leftover bytes; it holds
    // NativeBufferSize bytes, which leaves room for a terminator.
    std::memset(native.data(), 0, static_cast<std::size_t>(native.size()));
    if (!ReadNative(native.data()))
        return false;
    ToNonNative(native.data(), Buffer);
    return true;
}

void TField::SetData(const void* Buffer, bool NativeFormat)
{
    if (!FDataSet)
        DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    // A nullptr Buffer writes null, and it goes to the record set unconverted.
    if (!Buffer || NativeFormat || !HasNonNativeForm()) {
        FDataSet->SetFieldData(this, Buffer, NativeFormat);
        return;
    }
    QVarLengthArray<std::byte, 1024> native(NativeBufferSize()); // a path-sized text stays on the stack
    std::memset(native.data(), 0, static_cast<std::size_t>(native.size()));
    FromNonNative(Buffer, native.data());
    FDataSet->SetFieldData(this, native.data(), true);
}

void TField::ToNonNative(const void* Native, void* Value) const
{
    std::memcpy(Value, Native, static_cast<std::size_t>(DataSize()));
}

void TField::FromNonNative(const void* Value, void* Native) const
{
    std::memcpy(Native, Value, static_cast<std::size_t>(DataSize()));
}

void TField::Validate(const void* Buffer)
{
    if (!FOnValidate)
        return;
    // The state is cleared on both the normal path and the exception path, so a hook that throws
    // does not leave later reads redirected to a buffer that no longer holds the value.
    FValueBuffer = Buffer;
    FValidating = true;
    try {
        FOnValidate(this);
    } catch (...) {
        FValidating = false;
        FValueBuffer = nullptr;
        throw;
    }
    FValidating = false;
    FValueBuffer = nullptr;
}

void TField::Change()
{
    if (FOnChange)
        FOnChange(this);
}

void TField::Bind(bool) {}

bool TField::IsNull() const
{
    return !GetData(nullptr);
}

void TField::Clear()
{
    // Calculated, lookup and aggregate fields are left as they are.
    if (FFieldKind == fkData || FFieldKind == fkInternalCalc)
        SetData(nullptr);
}

bool TField::CanModify() const
{
    // A FieldNo of 0 or below marks an unbound or calculated field, and such a field is never
    // modifiable.
    if (FFieldNo <= 0 || FReadOnly)
        return false;
    return FDataSet && FDataSet->CanModifyField(this);
}

void TField::SetValidChars(const QString& Characters)
{
    FValidChars.reset();
    // Only characters below 256 are recorded, so with "0123456789" only digits pass IsValidChar,
    // and any character at 256 or above is refused.
    for (QChar c : Characters)
        if (c.unicode() < 256)
            FValidChars.set(c.unicode());
    FAllValidChars = false;
}

void TField::SetAllValidChars()
{
    FValidChars.reset();
    FAllValidChars = true;
}

bool TField::IsValidChar(QChar InputChar) const
{
    if (FAllValidChars)
        return true;
    return InputChar.unicode() < 256 && FValidChars.test(InputChar.unicode());
}

void TField::FocusControl()
{
    if (!FDataSet || !FDataSet->Active())
        return;
    TField* field = this;
    // The event info carries the address of a pointer to this field.
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<TEventInfo>(&field));
}

// ---- Text -------------------------------------------------------------------

QString TField::Text() const
{
    // When set, the get-text hook replaces the class text entirely.
    if (FOnGetText) {
        QString text;
        FOnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return GetText(false);
}

void TField::SetText(const QString& Value)
{
    if (FOnSetText)
        FOnSetText(this, Value);
    else
        SetTextValue(Value);
}

QString TField::DisplayText() const
{
    if (FOnGetText) {
        QString text;
        FOnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return GetText(true);
}

QString TField::GetText(bool) const
{
    return AsString();
}

// ---- Typed accessors: the base refuses them -----------------------------------

void TField::AccessError(const char* TypeName) const
{
    DatabaseError(QStringLiteral("Cannot access field '%1' as type %2").arg(DisplayName(), QString::fromLatin1(TypeName)));
}

// Each base accessor raises "Cannot access field ... as type ..."; a subclass overrides the
// accessors it supports.
QString TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const QString&) { AccessError("String"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
std::int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(std::int64_t) { AccessError("LargeInt"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
TCurrency TField::AsCurrency() const { AccessError("Currency"); }
void TField::SetAsCurrency(TCurrency) { AccessError("Currency"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
double TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(double) { AccessError("DateTime"); }

QVariant TField::AsVariant() const
{
    // The base variant is the string form, or an empty QVariant for null.
    return IsNull() ? QVariant() : QVariant(AsString());
}

void TField::SetAsVariant(const QVariant& Value)
{
    if (Value.isNull())
        Clear();
    else
        SetAsString(Value.toString());
}
