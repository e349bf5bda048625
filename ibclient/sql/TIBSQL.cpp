/*
 * Runs one SQL statement through the client library, over a connection and a transaction reached
 * through its TIBBase link. Prepare converts named markers to positional ones, allocates a handle
 * among the connection's statement cells, and prepares the encoded text. It then reads the
 * statement type and describes the parameters into FSQLParams and, for row-returning types, the
 * columns into FSQLRecord. ExecQuery prepares on demand and executes; a select opens a named
 * cursor that Next fetches into FSQLRecord row by row. CloseCursor and FreeStatement reset the
 * open, BOF, EOF and count state on every exit, and each client result goes through Call.
 */
#include "ibclient/sql/TIBSQL.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/StatusVector.h"
#include "ibclient/binding/TCodePage.h"
#include "ibclient/sql/TIBBase.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBTransaction.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <array>

namespace {

// ASCII letters, digits, underscore and dollar only; any other character, including a non-ASCII
// letter, ends a marker's name.
bool IsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'$';
}

// Raises ceSQLParseError with the message as its argument and never returns.
[[noreturn]] void ParseError(const char* what)
{
    RaiseClientError(ceSQLParseError, {QLatin1String(what)});
}

// The prefix of names made up for markers without a name.
constexpr const char* kGeneratedNamePrefix = "PARAM_";

// Reads one item of an info reply: tag, 2-byte length, value. Answers false
// when the reply ends before the item does.
struct TInfoCursor {
    const char* data;
    int size;
    int pos = 0;

    // An item needs its 3-byte header inside size, and its value too. For example, at pos 0 with
    // length bytes 05 00 (read little-endian by isc_vax_integer), the value is bytes 3 to 7 and
    // pos moves to 8.
    bool Item(IGDSLibrary& lib, unsigned char* tag, int* length, const char** value)
    {
        if (pos + 3 > size)
            return false;
        *tag = static_cast<unsigned char>(data[pos]);
        *length = static_cast<int>(lib.isc_vax_integer(data + pos + 1, 2));
        // A length reaching past size means the reply was cut short; pos then stays where it was.
        if (*length < 0 || pos + 3 + *length > size)
            return false;
        *value = data + pos + 3;
        pos += 3 + *length;
        return true;
    }
};

} // namespace

// The client library must be loaded before anything else is set up; the TIBBase hooks make the
// link close this statement before its transaction ends or its database disconnects.
TIBSQL::TIBSQL(TComponent* AOwner) : TComponent(AOwner), FGDSLibrary(SharedClientLibrary())
{
    FGDSLibrary->CheckIBLoaded();
    FIBLoaded = true;
    FBase = std::make_unique<TIBBase>(this);
    FBase->SetBeforeDatabaseDisconnect([this](TIBBase*) { DoBeforeDatabaseDisconnect(); });
    FBase->SetBeforeTransactionEnd([this](TIBBase*) { DoBeforeTransactionEnd(); });
    // Any change of the text frees the prepared handle (see SQLChanging), so the next use prepares
    // the new text.
    FSQL.SetOnChanging([this] { SQLChanging(); });
    FSQLParams = std::make_unique<TIBXSQLDA>(this);
    FSQLRecord = std::make_unique<TIBXSQLDA>(this);
    // A braced UUID in Latin-1 gives each instance its own cursor name, which ExecQuery hands to
    // the server for an opened select.
    FCursor = QUuid::createUuid().toString(QUuid::WithBraces).toLatin1();
    // An owner that is a database or a transaction becomes the link; any other owner leaves both
    // unset.
    if (auto* database = dynamic_cast<TIBDatabase*>(AOwner))
        SetDatabase(database);
    else if (auto* transaction = dynamic_cast<TIBTransaction*>(AOwner))
        SetTransaction(transaction);
}

TIBSQL::~TIBSQL()
{
    Destroying();
    if (!FIBLoaded)
        return;
    // Errors while closing and freeing are swallowed, since a destructor must not throw.
    try {
        if (FOpen)
            CloseCursor(false);
        if (Handle())
            FreeStatement(false);
    } catch (...) {
    }
    // The link goes last, because CloseCursor and FreeStatement reach the database and transaction
    // through it.
    FBase.reset();
}

// ---------------------------------------------------------------- text

void TIBSQL::SQLChanging()
{
    // Listeners hear of the change before the handle is freed; FreeHandle raises if the server
    // refuses the drop.
    if (FOnSQLChanging)
        FOnSQLChanging(this);
    if (Handle())
        FreeHandle();
}

void TIBSQL::SetSQL(const QStringList& Lines)
{
    // Comparing the joined text lets an identical assignment skip FSQL.Assign, so the changing
    // hook does not fire and the prepared handle is kept.
    TStringList candidate;
    candidate.Assign(Lines);
    if (candidate.Text() == FSQL.Text())
        return;
    FSQL.Assign(Lines);
}

void TIBSQL::SetSQLText(const QString& Text)
{
    // The text is split into lines and then compared like any line list.
    TStringList candidate;
    candidate.SetText(Text);
    SetSQL(candidate.Lines());
}

QString TIBSQL::NormalizeIdentifier(int Dialect, const QString& Name)
{
    // Trims every character up to code 32 (controls and space) from both ends, not only what
    // QString::trimmed would.
    qsizetype begin = 0;
    qsizetype end = Name.size();
    while (begin < end && Name.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && Name.at(end - 1).unicode() <= 32)
        --end;
    const QString trimmed = Name.mid(begin, end - begin);
    // In dialect 1 double quotes do not quote identifiers, so such a name is upper-cased quotes
    // and all. Otherwise the first and the last character are dropped and doubled quotes are
    // undone, with the case kept: "Ord""er" becomes Ord"er.
    if (Dialect != 1 && trimmed.startsWith(u'"')) {
        QString inner = trimmed.mid(1, trimmed.size() - 2);
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
        return inner;
    }
    // Plain ASCII names upper-case the same by every locale but the Turkic
    // ones (where "i" becomes a dotted capital); they skip the locale.
    static const bool turkic = QLocale::system().language() == QLocale::Turkish
                               || QLocale::system().language() == QLocale::Azerbaijani;
    // ASCII fast path: "order_id" becomes "ORDER_ID". The first character at or above 128 leaves
    // the loop, and the whole name goes through the locale instead.
    if (!turkic) {
        QString upper = trimmed;
        bool ascii = true;
        for (QChar& c : upper) {
            const char16_t u = c.unicode();
            if (u >= 128) {
                ascii = false;
                break;
            }
            if (u >= u'a' && u <= u'z')
                c = QChar(u - 32);
        }
        if (ascii)
            return upper;
    }
    return QLocale::system().toUpper(trimmed);
}

// The conversion skips what the server skips, so that every marker it
// writes is one the server counts: quoted text and quoted identifiers
// (doubled quotes inside), the alternative quoting q'<...>' with its own
// delimiter, block comments and line comments. A parameter name ends at the
// first character that cannot be part of it; that character is then read
// afresh, since it may open a string or a comment.
namespace {

// Whether Text at Pos holds Word (ASCII, any case) as a whole word.
bool WordAt(const QString& Text, qsizetype Pos, QLatin1StringView Word)
{
    // Rejects a match inside a longer name: "as" is not found in "HAS" at position 1, nor in
    // "ASK", by the check on the character after it.
    if (Pos > 0 && IsNameChar(Text.at(Pos - 1)))
        return false;
    if (QStringView(Text).mid(Pos, Word.size()).compare(Word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype end = Pos + Word.size();
    return end >= Text.size() || !IsNameChar(Text.at(end));
}

// Whether the statement is an EXECUTE BLOCK (after blanks and comments).
bool IsExecuteBlock(const QString& Text)
{
    qsizetype i = 0;
    int words = 0;
    while (i < Text.size()) {
        const QChar c = Text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (Text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = Text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (Text.mid(i, 2) == QLatin1String("--")) {
            while (i < Text.size() && Text.at(i) != u'\n' && Text.at(i) != u'\r')
                ++i;
        } else if (words == 0 && WordAt(Text, i, QLatin1StringView("execute"))) {
            i += 7;
            words = 1;
        } else {
            return words == 1 && WordAt(Text, i, QLatin1StringView("block"));
        }
    }
    return false;
}

} // namespace

// Each ':' or '?' outside strings and comments becomes '?', and its name is listed in order. For
// example, "a = :A and b = :\"b c\" and c = ?" gives "a = ? and b = ? and c = ?" with the names A,
// b c and PARAM_0. Generated numbers count only unnamed markers.
TIBSQL::TConvertedSQL TIBSQL::ConvertNamedParams(const QString& Text, bool GenerateParamNames)
{
    enum class TState { Normal, Comment, LineComment, Quoted, AltQuoted, Parameter };
    // An EXECUTE BLOCK takes its parameters in the list before its AS; in
    // its body, :name is one of the block's own variables, which the
    // server reads there. The body goes as it is.
    const bool block = IsExecuteBlock(Text);
    // The parenthesis depth outside strings and comments. In a block, an AS inside parentheses,
    // such as one in a CAST within the parameter list, does not end the conversion.
    int depth = 0;
    TConvertedSQL out;
    out.Text.reserve(Text.size());
    TState state = TState::Normal;
    // The closing character of the current quoted text; for q'...' it is the delimiter's
    // counterpart.
    QChar quote;
    QString name;
    // The marker's name opened with a double quote; nameStarted records that any part of a name
    // was read.
    bool nameQuoteOpen = false;
    bool nameStarted = false;
    int generated = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        // '\0' stands for the end of the text; ProcessText refuses text that holds a character 0
        // before calling here.
        const QChar next = i + 1 < n ? Text.at(i + 1) : QChar(u'\0');
        switch (state) {
        case TState::Normal:
            // Double-quoted identifiers are skipped like strings, so the colon in "a:b" opens no
            // marker.
            if (c == u'\'' || c == u'"') {
                out.Text += c;
                quote = c;
                state = TState::Quoted;
            } else if ((c == u'q' || c == u'Q') && next == u'\'' && i + 2 < n
                       && (i == 0 || !IsNameChar(Text.at(i - 1)))) {
                // q'<text>' ends at the closing counterpart of its first
                // character followed by a quote; quotes inside are text.
                const QChar open = Text.at(i + 2);
                // Brackets close with their counterpart, and any other delimiter closes with
                // itself: q'{it's}' ends at "}'".
                switch (open.unicode()) {
                case u'(': quote = QChar(u')'); break;
                case u'[': quote = QChar(u']'); break;
                case u'{': quote = QChar(u'}'); break;
                case u'<': quote = QChar(u'>'); break;
                default: quote = open; break;
                }
                out.Text += c;
                out.Text += next;
                out.Text += open;
                i += 2;
                state = TState::AltQuoted;
            } else if (c == u':' || c == u'?') {
                out.Text += u'?';
                name.clear();
                nameQuoteOpen = false;
                nameStarted = false;
                state = TState::Parameter;
            } else if (c == u'/' && next == u'*') {
                out.Text += c;
                out.Text += next;
                ++i;
                state = TState::Comment;
            } else if (c == u'-' && next == u'-') {
                out.Text += c;
                out.Text += next;
                ++i;
                state = TState::LineComment;
            } else if (block && depth == 0 && WordAt(Text, i, QLatin1StringView("as"))) {
                out.Text += QStringView(Text).mid(i);
                return out;
            } else {
                depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
                out.Text += c;
            }
            break;
        case TState::Comment:
            // The test comes before the character is read: a character read in a comment that is
            // the last of the text raises.
            if (next == u'\0')
                ParseError("EOF in comment detected");
            out.Text += c;
            if (c == u'*' && next == u'/') {
                out.Text += next;
                ++i;
                state = TState::Normal;
            }
            break;
        case TState::LineComment:
            // The server ends a line comment at a carriage return as well
            // as at a line feed.
            out.Text += c;
            if (c == u'\n' || c == u'\r')
                state = TState::Normal;
            break;
        case TState::Quoted:
            // A doubled quote stays inside the string, so 'it''s' is one string. A character read
            // in this state that is the last of the text raises.
            if (next == u'\0')
                ParseError("EOF in string detected");
            out.Text += c;
            if (c == quote) {
                if (next == quote) {
                    out.Text += next;
                    ++i;
                } else {
                    state = TState::Normal;
                }
            }
            break;
        case TState::AltQuoted:
            out.Text += c;
            // Only the counterpart followed by a quote closes: in q'<a>b>' the first '>' is text.
            if (c == quote && next == u'\'') {
                out.Text += next;
                ++i;
                state = TState::Normal;
            } else if (next == u'\0') {
                ParseError("EOF in string detected");
            }
            break;
        case TState::Parameter:
            // A quoted name takes every character up to the next double quote, spaces included;
            // there is no doubled-quote escape here.
            if (nameQuoteOpen) {
                if (c == u'"') {
                    // The closing quote is dropped.
                    out.Names.append(name);
                    state = TState::Normal;
                } else {
                    name += c;
                }
            } else if (c == u'"') {
                nameQuoteOpen = true;
                nameStarted = true;
            } else if (IsNameChar(c)) {
                name += c;
                nameStarted = true;
                // A plain name ends by lookahead, so the next character is read in Normal: ":id)"
                // gives "?" with the name id, and then ")".
                if (!IsNameChar(next)) {
                    out.Names.append(name);
                    state = TState::Normal;
                }
            } else if (!nameStarted) {
                if (!GenerateParamNames)
                    ParseError("Parameter name expected");
                out.Names.append(QLatin1String(kGeneratedNamePrefix) + QString::number(generated++));
                state = TState::Normal;
                --i; // this character is read again as text
            }
            break;
        }
    }
    // Text that ends inside q'...' or inside a quoted name raises.
    if (state == TState::AltQuoted || (state == TState::Parameter && nameQuoteOpen))
        ParseError("EOF in string detected");
    // Text that ends right after ':' or '?', as in "... = ?", gives an unnamed marker or raises.
    if (state == TState::Parameter && !nameStarted) {
        if (!GenerateParamNames)
            ParseError("Parameter name expected");
        out.Names.append(QLatin1String(kGeneratedNamePrefix) + QString::number(generated++));
    }
    return out;
}

// ---------------------------------------------------------------- links

TIBDatabase* TIBSQL::Database() const
{
    return FBase->Database();
}

void TIBSQL::SetDatabase(TIBDatabase* Value)
{
    // Setting the same database again does not touch the link.
    if (FBase->Database() != Value)
        FBase->SetDatabase(Value);
}

TIBTransaction* TIBSQL::Transaction() const
{
    return FBase->Transaction();
}

void TIBSQL::SetTransaction(TIBTransaction* Value)
{
    if (FBase->Transaction() == Value)
        return;
    // The handle was prepared under the old transaction; it is freed (raising on a server error),
    // so the next use prepares again.
    if (FPrepared)
        FreeHandle();
    FBase->SetTransaction(Value);
}

isc_db_handle* TIBSQL::DBHandle()
{
    return FBase->DBHandle();
}

isc_tr_handle* TIBSQL::TRHandle()
{
    return FBase->TRHandle();
}

int TIBSQL::SQLDialect() const
{
    TIBDatabase* database = FBase->Database();
    // Without a database the dialect is 3.
    return database ? database->SQLDialect() : 3;
}

ISC_STATUS TIBSQL::Call(ISC_STATUS ErrCode, bool RaiseError)
{
    // With a transaction linked, the transaction judges the result.
    if (TIBTransaction* transaction = FBase->Transaction())
        return transaction->Call(ErrCode, RaiseError);
    // Without a transaction the result still counts: answering success
    // would let a fetch on a handle that is gone return its last row again.
    TIBDatabase* database = FBase->Database();
    // Only a failure that shows a lost connection goes to the database, which force-closes the
    // connection.
    if (database && ErrCode > 0 && StatusVectorShowsLostConnection())
        return database->Call(ErrCode, RaiseError);
    // Otherwise a failure is raised from the status vector, with the connection's message code
    // page; the result is returned unchanged when nothing is raised.
    if (RaiseError && ErrCode > 0)
        RaiseStatusVectorError(*FGDSLibrary, MessageCodePage());
    return ErrCode;
}

const TCodePage* TIBSQL::MessageCodePage() const
{
    TIBDatabase* database = FBase->Database();
    // Null without a database, and also when the database has no code page of its own.
    return database ? database->MessageCodePage() : nullptr;
}

void TIBSQL::DoBeforeTransactionEnd()
{
    // Before the transaction ends, an open cursor is closed (raising on a server error); the
    // handle stays prepared.
    if (FOpen)
        Close();
}

void TIBSQL::DoBeforeDatabaseDisconnect()
{
    // Before a disconnect the cursor is closed and the handle freed, so no handle is left on an
    // attachment that is gone.
    if (Handle()) {
        Close();
        FreeHandle();
    }
}

// ---------------------------------------------------------------- prepare

void TIBSQL::Prepare()
{
    // An open cursor refuses a new prepare. Database and transaction are checked even when the
    // statement is already prepared.
    if (FOpen)
        RaiseClientError(ceSQLOpen);
    FBase->CheckDatabase();
    FBase->CheckTransaction();
    if (FPrepared)
        return;
    // Text errors (empty text, character 0, parse errors) raise before any call reaches the
    // server.
    ProcessText();
    try {
        AllocateAndPrepare();
        FSQLType = ReadStatementType();
        switch (FSQLType) {
        // Blob segment and start-transaction statements are refused; the handle is freed first.
        case SQLGetSegment: case SQLPutSegment: case SQLStartTransaction:
            FreeHandle();
            RaiseClientError(ceNotPermitted);
        // Only these types are described. Columns are described only for types that return rows;
        // any other type prepares with nothing described.
        case SQLSelect: case SQLInsert: case SQLUpdate: case SQLDelete: case SQLDDL: case SQLExecProcedure:
        case SQLCommit: case SQLRollback: case SQLSelectForUpdate: case SQLSetGenerator:
            DescribeParams();
            if (FSQLType == SQLSelect || FSQLType == SQLExecProcedure || FSQLType == SQLSelectForUpdate)
                DescribeColumns();
            break;
        default:
            break;
        }
        FPrepared = true;
        // FPrepareCount counts only successful prepares.
        ++FPrepareCount;
    } catch (...) {
        // Any failure drops the handle without raising a second error, so the original error is
        // what propagates.
        FreeStatement(false);
        throw;
    }
}

void TIBSQL::ProcessText()
{
    const QString text = FSQL.Text();
    if (text.isEmpty())
        RaiseClientError(ceEmptyQuery);
    // The text goes to the server zero-terminated: whatever stands after a
    // character 0 would silently not be part of the statement.
    if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0)
        RaiseClientError(ceSQLHoldsNulCharacter, {static_cast<qlonglong>(nul + 1)});
    // The names go into FSQLParams in marker order, so AddName(name, i) binds each name to its
    // position.
    if (FParamCheck) {
        const TConvertedSQL converted = ConvertNamedParams(text, FGenerateParamNames);
        FSQLParams->SetCount(static_cast<int>(converted.Names.size()));
        for (int i = 0; i < converted.Names.size(); ++i)
            FSQLParams->AddName(converted.Names.at(i), i);
        // The converted text is rebuilt through a TStringList, as the unconverted text is.
        TStringList lines;
        lines.SetText(converted.Text);
        FProcessedSQL = lines.Text();
    } else {
        FProcessedSQL = text;
    }
    if (FProcessedSQL.isEmpty())
        RaiseClientError(ceEmptyQuery);
}

void TIBSQL::AllocateAndPrepare()
{
    // The handle lives in a cell of the connection's statement cells, so the connection can
    // account for it until it is dropped.
    FHandleCell = Database()->StatementCells().NewCell();
    Call(FGDSLibrary->isc_dsql_alloc_statement2(ThreadStatusVector(), DBHandle(), FHandleCell.get()), true);
    TIBDatabase* database = Database();
    // The text is encoded in the connection's character set when it has a code page (not 0), and
    // in the system encoding otherwise.
    const QByteArray statement = database->CharacterSetCodePage() != 0
                                     ? database->Codec().Encode(FProcessedSQL)
                                     : TCodePage::EncodeSystem(FProcessedSQL);
    // A length of 0 makes the library read the text up to its terminating zero; this is why
    // ProcessText refuses a character 0.
    Call(FGDSLibrary->isc_dsql_prepare(ThreadStatusVector(), TRHandle(), FHandleCell.get(), 0, statement.constData(),
                                       static_cast<unsigned short>(SQLDialect()), nullptr),
         true);
}

TIBSQLTypes TIBSQL::ReadStatementType()
{
    // The reply is a tag, a 2-byte length and a value of 1 to 4 bytes; with length 4, 3 + 4 = 7
    // bytes fit in the 8-byte buffer.
    const char typeItem[] = {isc_info_sql_stmt_type};
    std::array<char, 8> reply{};
    Call(FGDSLibrary->isc_dsql_sql_info(ThreadStatusVector(), FHandleCell.get(), 1, typeItem,
                                        static_cast<short>(reply.size()), reply.data()),
         true);
    if (static_cast<unsigned char>(reply[0]) != isc_info_sql_stmt_type)
        RaiseClientError(ceUnknownError);
    const int length = static_cast<int>(FGDSLibrary->isc_vax_integer(&reply[1], 2));
    if (length <= 0 || length > 4 || 3 + length > static_cast<int>(reply.size()))
        RaiseClientError(ceUnknownError);
    // Only the low byte of the value becomes the statement type.
    return static_cast<TIBSQLTypes>(FGDSLibrary->isc_vax_integer(&reply[3], static_cast<short>(length)) & 0xFF);
}

void TIBSQL::DescribeParams()
{
    // With markers listed, the server's count must match them before the value buffers are set up.
    if (XSQLDA* params = FSQLParams->AsXSQLDA()) {
        Call(FGDSLibrary->isc_dsql_describe_bind(ThreadStatusVector(), FHandleCell.get(),
                                                 static_cast<unsigned short>(SQLDialect()), params),
             true);
        CheckParameterCount(params->sqld);
        FSQLParams->PrepareBuffers();
        return;
    }
    // No parameters listed: the server must see no marker either.
    XSQLDA probe{};
    probe.version = SQLDA_VERSION1;
    probe.sqln = 1;
    Call(FGDSLibrary->isc_dsql_describe_bind(ThreadStatusVector(), FHandleCell.get(),
                                             static_cast<unsigned short>(SQLDialect()), &probe),
         true);
    CheckParameterCount(probe.sqld);
}

void TIBSQL::DescribeColumns()
{
    // A first describe with room for one column tells sqld, the real count. With 5 columns it is
    // repeated after SetCount(5); with one column the first describe already filled it.
    FSQLRecord->SetCount(1);
    Call(FGDSLibrary->isc_dsql_describe(ThreadStatusVector(), FHandleCell.get(),
                                        static_cast<unsigned short>(SQLDialect()), FSQLRecord->AsXSQLDA()),
         true);
    // Described with room for one column first; again with room for all.
    const int described = FSQLRecord->AsXSQLDA()->sqld;
    if (described > FSQLRecord->AsXSQLDA()->sqln) {
        FSQLRecord->SetCount(described);
        Call(FGDSLibrary->isc_dsql_describe(ThreadStatusVector(), FHandleCell.get(),
                                            static_cast<unsigned short>(SQLDialect()), FSQLRecord->AsXSQLDA()),
             true);
    } else if (described == 0) {
        // No columns leaves FSQLRecord empty, so FieldCount answers 0.
        FSQLRecord->SetCount(0);
    }
    FSQLRecord->PrepareBuffers();
}

void TIBSQL::CheckParameterCount(int Described) const
{
    // Values are sent by position: with another count they would land on
    // the wrong markers, or on none.
    if (Described != FSQLParams->Count())
        RaiseClientError(ceParameterCountMismatch, {FSQLParams->Count(), Described});
}

// ---------------------------------------------------------------- execute and fetch

void TIBSQL::ExecQuery()
{
    // An open cursor must be closed before executing again.
    if (FOpen)
        RaiseClientError(ceSQLOpen);
    if (!FPrepared)
        Prepare();
    // The transaction is checked again on each execute, also after an earlier prepare.
    FBase->CheckTransaction();
    if (!Handle())
        RaiseClientError(ceInvalidStatementHandle);
    XSQLDA* params = FSQLParams->AsXSQLDA();
    const auto dialect = static_cast<unsigned short>(SQLDialect());
    switch (FSQLType) {
    // A select executes without an output descriptor; its rows come from Next.
    case SQLSelect:
        Call(FGDSLibrary->isc_dsql_execute2(ThreadStatusVector(), TRHandle(), FHandleCell.get(), dialect, params,
                                            nullptr),
             true);
        // Gives the open cursor this instance's unique name, which positioned statements can refer
        // to.
        Call(FGDSLibrary->isc_dsql_set_cursor_name(ThreadStatusVector(), FHandleCell.get(), FCursor.constData(), 0),
             true);
        // Until the first Next, BOF is true and the count is 0.
        FOpen = true;
        FBOF = true;
        FEOF = false;
        FRecordCount = 0;
        // With the first row fetched at once, BOF is false when a row came.
        if (FGoToFirstRecordOnExecute)
            Next();
        break;
    case SQLExecProcedure:
        // A procedure returns its single output row into FSQLRecord in this one call, and no
        // cursor is opened.
        Call(FGDSLibrary->isc_dsql_execute2(ThreadStatusVector(), TRHandle(), FHandleCell.get(), dialect, params,
                                            FSQLRecord->AsXSQLDA()),
             true);
        break;
    default:
        // Any other type executes without output values.
        Call(FGDSLibrary->isc_dsql_execute(ThreadStatusVector(), TRHandle(), FHandleCell.get(), dialect, params), true);
        break;
    }
}

TIBXSQLDA* TIBSQL::Next()
{
    // After the end, Next answers null without a server call until the cursor is closed and opened
    // again.
    if (FEOF)
        return nullptr;
    if (!FOpen)
        RaiseClientError(ceSQLClosed);
    // Not raised here: the end of the rows comes back as 100, which Call would otherwise raise as
    // a failure.
    const ISC_STATUS result = Call(FGDSLibrary->isc_dsql_fetch(ThreadStatusVector(), FHandleCell.get(),
                                                               static_cast<unsigned short>(SQLDialect()),
                                                               FSQLRecord->AsXSQLDA()),
                                   false);
    // Status 100 and a cursor error both mark the end; the cursor stays open until Close.
    if (result == 100 || (result != 0 && StatusVectorHasCode({isc_dsql_cursor_err}))) {
        FEOF = true;
        return nullptr;
    }
    if (result > 0) {
        // The cursor is closed first; the fetch's own failure is then judged,
        // so that a lost connection still force-closes the connection.
        ISC_STATUS_ARRAY failure;
        // CloseCursor's own call overwrites the thread's status vector; the saved copy is put back
        // so that Call and the raise report the fetch's failure.
        std::copy(ThreadStatusVector(), ThreadStatusVector() + ISC_STATUS_LENGTH, failure);
        CloseCursor(false);
        std::copy(failure, failure + ISC_STATUS_LENGTH, ThreadStatusVector());
        Call(result, true);
        // Next never goes past a failed fetch, whatever Call did.
        RaiseStatusVectorError(*FGDSLibrary, MessageCodePage());
    }
    // FSQLRecord now holds this row; the next fetch writes over it.
    ++FRecordCount;
    FBOF = false;
    return FSQLRecord.get();
}

void TIBSQL::Close()
{
    // The raising form; destructors and failure paths use CloseCursor(false).
    CloseCursor(true);
}

void TIBSQL::CloseCursor(bool RaiseError)
{
    // The flags are reset on every way out: early return, success, or an error raised by Call.
    struct TReset {
        TIBSQL* q;
        ~TReset()
        {
            q->FEOF = false;
            q->FBOF = false;
            q->FOpen = false;
            q->FRecordCount = 0;
        }
    } reset{this};
    TIBDatabase* database = Database();
    // Only an open select cursor on a connected database is closed on the server; otherwise only
    // the flags are reset.
    if (!Handle() || FSQLType != SQLSelect || !FOpen || !database || !database->Connected())
        return;
    // DSQL_close closes the cursor and keeps the statement prepared.
    const ISC_STATUS result = Call(FGDSLibrary->isc_dsql_free_statement(ThreadStatusVector(), FHandleCell.get(),
                                                                        static_cast<unsigned short>(DSQL_close)),
                                   false);
    const ISC_STATUS* status = ThreadStatusVector();
    // A bad handle or an already closed cursor is not raised; any other error is raised only when
    // asked for, and only for a gds status vector.
    if (result > 0 && RaiseError && status[0] == isc_arg_gds
        && !StatusVectorHasCode({isc_bad_stmt_handle, isc_dsql_cursor_close_err}))
        Call(result, true);
}

void TIBSQL::FreeHandle()
{
    // The raising form of dropping the handle.
    FreeStatement(true);
}

void TIBSQL::FreeStatement(bool RaiseError)
{
    // Dropping the handle closes its cursor too: a cursor whose handle is
    // gone is closed, whatever the server said.
    struct TForget {
        TIBSQL* q;
        ~TForget()
        {
            q->FPrepared = false;
            q->FHandleCell.reset();
            q->FEOF = false;
            q->FBOF = false;
            q->FOpen = false;
            q->FRecordCount = 0;
        }
    } forget{this};
    TIBDatabase* database = Database();
    if (!Handle() || !database || !database->Connected())
        return;
    // DSQL_drop releases the handle on the server.
    const ISC_STATUS result = Call(FGDSLibrary->isc_dsql_free_statement(ThreadStatusVector(), FHandleCell.get(),
                                                                        static_cast<unsigned short>(DSQL_drop)),
                                   false);
    // Dropped, the library has forgotten the cell; otherwise the connection
    // keeps it until the attachment ends.
    if (result == 0)
        database->StatementCells().Dropped(FHandleCell);
    const ISC_STATUS* status = ThreadStatusVector();
    // A handle the server no longer knows is not raised.
    if (result > 0 && RaiseError && status[0] == isc_arg_gds && status[1] != isc_bad_stmt_handle)
        Call(result, true);
}

int TIBSQL::RowsAffected()
{
    // -1 means no count: not prepared, no records item in the reply, or a type that counts no
    // rows.
    if (!FPrepared)
        return -1;
    const char item[] = {isc_info_sql_records};
    // The reply is the four counts of 7 bytes each in one item, and its end:
    // 33 bytes. A reply cut short reads as no count.
    std::array<char, 64> reply{};
    // Through Call, so that a server that is gone ends the connection.
    Call(FGDSLibrary->isc_dsql_sql_info(ThreadStatusVector(), FHandleCell.get(), 1, item,
                                        static_cast<short>(reply.size()), reply.data()),
         true);
    if (static_cast<unsigned char>(reply[0]) != isc_info_sql_records)
        return -1;
    unsigned char wanted = 0;
    switch (FSQLType) {
    // A procedure leaves wanted at 0 and sums the update, delete and insert counts. With counts 0,
    // 0 and 1 the loop gives 0 and then 1.
    case SQLUpdate: wanted = isc_info_req_update_count; break;
    case SQLDelete: wanted = isc_info_req_delete_count; break;
    case SQLInsert: wanted = isc_info_req_insert_count; break;
    // An update, delete or insert that gives values back: whichever it did.
    case SQLExecProcedure: break;
    default: return -1;
    }
    // The counts follow as items of their own: tag, 2-byte length, value.
    TInfoCursor outer{reply.data(), static_cast<int>(reply.size())};
    unsigned char tag = 0;
    int length = 0;
    const char* value = nullptr;
    if (!outer.Item(*FGDSLibrary, &tag, &length, &value))
        return -1;
    // The counts are items inside the value of the records item.
    TInfoCursor counts{value, length};
    int changed = -1;
    while (counts.Item(*FGDSLibrary, &tag, &length, &value)) {
        if (tag == isc_info_end)
            break;
        // A count whose length falls outside 1 to 4 bytes is skipped.
        if (length <= 0 || length > 4)
            continue;
        const int count = static_cast<int>(FGDSLibrary->isc_vax_integer(value, static_cast<short>(length)));
        if (tag == wanted)
            return count;
        if (wanted == 0
            && (tag == isc_info_req_update_count || tag == isc_info_req_delete_count || tag == isc_info_req_insert_count))
            changed = std::max(changed, 0) + count;
    }
    // -1 when none of the wanted counts was in the reply.
    return changed;
}

QString TIBSQL::UniqueRelationName() const
{
    // Empty for anything but a prepared select.
    return FPrepared && FSQLType == SQLSelect ? FSQLRecord->UniqueRelationName() : QString();
}

QString TIBSQL::Plan()
{
    // Only the types that carry a plan are asked; the others answer an empty string.
    if (!FPrepared || (FSQLType != SQLSelect && FSQLType != SQLSelectForUpdate && FSQLType != SQLUpdate
                       && FSQLType != SQLDelete))
        return QString();
    const char item[] = {isc_info_sql_get_plan};
    std::array<char, 16384> reply{};
    Call(FGDSLibrary->isc_dsql_sql_info(ThreadStatusVector(), FHandleCell.get(), 1, item,
                                        static_cast<short>(reply.size()), reply.data()),
         true);
    TInfoCursor cursor{reply.data(), static_cast<int>(reply.size())};
    unsigned char tag = 0;
    int length = 0;
    const char* value = nullptr;
    // A reply without a plan item raises EIBPlanError. The plan text is decoded in the local 8-bit
    // encoding and trimmed.
    if (!cursor.Item(*FGDSLibrary, &tag, &length, &value) || tag != isc_info_sql_get_plan)
        throw EIBPlanError(cePlanUnavailable, IBClientErrorMessage(cePlanUnavailable));
    return QString::fromLocal8Bit(value, length).trimmed();
}

// ---------------------------------------------------------------- values

TIBXSQLDA* TIBSQL::Params()
{
    TIBTransaction* transaction = Transaction();
    // With the linked transaction not active, one is started only for the prepare and committed
    // afterwards, on failure too, before the error goes on. The handle stays prepared after the
    // commit.
    if (!FPrepared) {
        if (transaction && !transaction->InTransaction()) {
            transaction->StartTransaction();
            try {
                Prepare();
            } catch (...) {
                transaction->Commit();
                throw;
            }
            transaction->Commit();
        } else {
            Prepare();
        }
    }
    return FSQLParams.get();
}

TIBXSQLVAR* TIBSQL::ParamByName(const QString& Name)
{
    // Prepares on demand, but unlike Params it starts no transaction for the prepare.
    if (!FPrepared)
        Prepare();
    return FSQLParams->ByName(Name);
}

TIBXSQLVAR* TIBSQL::FieldByName(const QString& Name) const
{
    // Does not prepare; the columns are those of the last describe.
    return FSQLRecord->ByName(Name);
}

TIBXSQLVAR* TIBSQL::Fields(int Index) const
{
    // An index outside 0 to FieldCount - 1 raises ceFieldNotFound, with the index as text.
    if (Index < 0 || Index >= FSQLRecord->Count())
        RaiseClientError(ceFieldNotFound, {QString::number(Index)});
    return FSQLRecord->Vars(Index);
}

int TIBSQL::FieldCount() const
{
    return FSQLRecord->Count();
}

int TIBSQL::ColumnIndex(const QString& Name) const
{
    // Looks up the column's position by name among the described columns.
    return FSQLRecord->IndexOfName(Name);
}
