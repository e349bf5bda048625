// Converting ":name" parameters to "?" markers: what reaches the server and
// which names are listed, for quotes, comments (block and line), markers
// without names and unclosed strings and comments; and how names are
// normalised. A colon the server does not see as a marker (in a string, a
// quoted identifier or a comment) must make no parameter, or values would
// reach the wrong markers.
#include "ibclient/binding/EIBError.h"
#include "ibclient/sql/TIBSQL.h"

#include <gtest/gtest.h>

namespace {

// One row of the conversion table: a label for failure messages, the input text, the text expected
// to reach the server, and the names expected in marker order.
struct TConversionCase {
    const char* what;
    QString text;
    QString expected;
    // Holds one entry per marker in the order the markers appear, so a name used twice shows up
    // twice, as in the "P", "P" row.
    QStringList names;
};

TEST(NamedParameters, ConversionTable)
{
    // The rows cover three scanner rules. In alternative quoting, the string closes only at the
    // closing delimiter followed by a quote, so the quote in "it's" inside the braces does not end
    // it. "?A" is read as a marker with the name A. In an execute block, only markers before its
    // AS are converted, and the body's ":P" and ":N" stay as written.
    const TConversionCase cases[] = {
        {"an update of the window's kind",
         "update IMMAGINI\r\nset\r\n  EXTFILE = :EXTFILE\r\nwhere\r\n  AUTOID = :OLD_AUTOID and\r\n"
         "  CODICE_CLIENTE = :OLD_CODICE_CLIENTE and\r\n  NUMERO_CARTELLA = :OLD_NUMERO_CARTELLA\r\n",
         "update IMMAGINI\r\nset\r\n  EXTFILE = ?\r\nwhere\r\n  AUTOID = ? and\r\n"
         "  CODICE_CLIENTE = ? and\r\n  NUMERO_CARTELLA = ?\r\n",
         {"EXTFILE", "OLD_AUTOID", "OLD_CODICE_CLIENTE", "OLD_NUMERO_CARTELLA"}},
        {"a select of the window's kind has no parameter",
         "select CODICE_CLIENTE,NUMERO_CARTELLA, AUTOID,EXTFILE from IMMAGINI\r\n",
         "select CODICE_CLIENTE,NUMERO_CARTELLA, AUTOID,EXTFILE from IMMAGINI\r\n", {}},
        {"a colon in a single-quoted string", "select ':a' from T where A = :B\r\n",
         "select ':a' from T where A = ?\r\n", {"B"}},
        {"a colon in a double-quoted identifier", "select \"X:Y\" from T\r\n", "select \"X:Y\" from T\r\n", {}},
        {"a doubled quote stays inside the string", "select 'it''s :no' from T\r\n",
         "select 'it''s :no' from T\r\n", {}},
        {"a colon in a block comment", "select /* :no */ A from T\r\n", "select /* :no */ A from T\r\n", {}},
        {"a colon in a line comment", "select A from T -- :no\r\nwhere A = :B\r\n",
         "select A from T -- :no\r\nwhere A = ?\r\n", {"B"}},
        {"a quote in a line comment opens no string", "select A from T -- it's\r\nwhere A = :B\r\n",
         "select A from T -- it's\r\nwhere A = ?\r\n", {"B"}},
        {"a comment opener in a line comment opens no comment", "select A -- /*\r\nfrom T where A = :B\r\n",
         "select A -- /*\r\nfrom T where A = ?\r\n", {"B"}},
        {"a carriage return ends a line comment", "select A from T -- :no\rwhere A = :B",
         "select A from T -- :no\rwhere A = ?", {"B"}},
        {"a line comment at the very end", "select A from T -- :no", "select A from T -- :no", {}},
        {"a single hyphen is no comment", "select A - :B from T\r\n", "select A - ? from T\r\n", {"B"}},
        {"a string right after a name", "select A from T where A = :B':no'\r\n",
         "select A from T where A = ?':no'\r\n", {"B"}},
        {"a quoted identifier right after a name", "select A from T where A = :B\":no\"\r\n",
         "select A from T where A = ?\":no\"\r\n", {"B"}},
        {"a block comment right after a name", "select A from T where A = :B/* :no */\r\n",
         "select A from T where A = ?/* :no */\r\n", {"B"}},
        {"a line comment right after a name", "select A from T where A = :B-- :no\r\n",
         "select A from T where A = ?-- :no\r\n", {"B"}},
        {"a comment right after a quoted name", "select A from T where A = :\"B\"/* :no */\r\n",
         "select A from T where A = ?/* :no */\r\n", {"B"}},
        {"a marker right after a name", "select A from T where A = :B:C\r\n", "select A from T where A = ??\r\n",
         {"B", "C"}},
        {"alternative quoting with braces", "select q'{it's :no}' from T where A = :B\r\n",
         "select q'{it's :no}' from T where A = ?\r\n", {"B"}},
        {"alternative quoting with its own delimiter", "select Q'!:no '!' from T where A = :B\r\n",
         "select Q'!:no '!' from T where A = ?\r\n", {"B"}},
        {"a q that ends a name starts no alternative quoting", "select AQ':no' from T\r\n",
         "select AQ':no' from T\r\n", {}},
        {"a question mark followed by a name", "select ?A from T\r\n", "select ? from T\r\n", {"A"}},
        {"a name used twice gives two entries", "select A from T where A = :P or B = :P\r\n",
         "select A from T where A = ? or B = ?\r\n", {"P", "P"}},
        {"a quoted name", "select A from T where A = :\"my name\"\r\n", "select A from T where A = ?\r\n",
         {"my name"}},
        {"name characters include digits, _ and $", "values (:A_1$x)\r\n", "values (?)\r\n", {"A_1$x"}},
        {"an execute block's parameters come before its AS, its own variables after",
         "execute block (K integer = :K, P varchar(9) = :P)\r\nreturns (N integer)\r\nas\r\n"
         "declare X integer = 1;\r\nbegin update T set A = :P where B = :K returning C into :N; suspend; end",
         "execute block (K integer = ?, P varchar(9) = ?)\r\nreturns (N integer)\r\nas\r\n"
         "declare X integer = 1;\r\nbegin update T set A = :P where B = :K returning C into :N; suspend; end",
         {"K", "P"}},
        {"an execute block after a comment, in capitals, its AS after a parenthesis",
         "/* :no */ EXECUTE\r\nBLOCK (A integer = :A)AS begin :A = 1; end",
         "/* :no */ EXECUTE\r\nBLOCK (A integer = ?)AS begin :A = 1; end", {"A"}},
        {"AS in another statement changes nothing", "select A as B from T where C = :C\r\n",
         "select A as B from T where C = ?\r\n", {"C"}},
    };
    // Every row passes false, so a marker without a name raises an error instead of getting a
    // generated name; none of the rows relies on generated names.
    for (const TConversionCase& c : cases) {
        const TIBSQL::TConvertedSQL out = TIBSQL::ConvertNamedParams(c.text, false);
        // All rows share one test, so streaming c.what is what tells a maintainer which row
        // failed.
        EXPECT_EQ(out.Text, c.expected) << c.what;
        // QStringList equality checks both the order and the count of entries, so a missing, extra
        // or reordered name fails the row.
        EXPECT_EQ(out.Names, c.names) << c.what;
    }
}

// An input that must be refused; detail is the message text after the fixed prefix checked below.
struct TParseErrorCase {
    const char* what;
    QString text;
    QString detail;
};

TEST(NamedParameters, ParseErrors)
{
    // For the unclosed alternative quoting, the text has a "}" but no "}'" after it, so the string
    // is still open at the end of the text.
    const TParseErrorCase cases[] = {
        {"a bare question mark", "select A from T where A = ? \r\n", "Parameter name expected"},
        {"a colon followed by a blank", "select A from T where A = : B\r\n", "Parameter name expected"},
        {"an unclosed string", "select 'abc from T\r\n", "EOF in string detected"},
        {"an unclosed quoted identifier", "select \"abc from T\r\n", "EOF in string detected"},
        {"an unclosed comment", "select /* A from T\r\n", "EOF in comment detected"},
        {"an unclosed alternative quoting", "select q'{A from T}\r\n", "EOF in string detected"},
    };
    for (const TParseErrorCase& c : cases) {
        // If no exception is thrown, ADD_FAILURE records the row and the loop goes on. An
        // exception of any type other than EIBClientError would escape and end the whole test.
        try {
            TIBSQL::ConvertNamedParams(c.text, false);
            ADD_FAILURE() << c.what << ": converted";
        } catch (const EIBClientError& e) {
            // Every parse error shares the code ceSQLParseError and is told apart only by its
            // message. For example, the unclosed comment must read "SQL Parse Error:\r\n\r\nEOF in
            // comment detected".
            EXPECT_EQ(e.SQLCode(), ceSQLParseError) << c.what;
            EXPECT_EQ(e.Message(), QStringLiteral("SQL Parse Error:\r\n\r\n") + c.detail) << c.what;
        }
    }
}

TEST(NamedParameters, GeneratedNamesForMarkersWithoutName)
{
    // With true, the bare "?" and the ": " that ParseErrors refuses are accepted, and each is
    // given a generated name.
    const TIBSQL::TConvertedSQL out =
        TIBSQL::ConvertNamedParams(QStringLiteral("select A from T where A = ? and B = : C\r\n"), true);
    // For ": C", only the colon becomes "?". The blank and the C stay as plain text, so C is not
    // taken as a name.
    EXPECT_EQ(out.Text, QStringLiteral("select A from T where A = ? and B = ? C\r\n"));
    ASSERT_EQ(out.Names.size(), 2);
    // Only the trailing counter of each generated name is fixed: 0 for the first unnamed marker
    // and 1 for the second. Whatever comes before it is left open.
    EXPECT_TRUE(out.Names.at(0).endsWith(u'0'));
    EXPECT_TRUE(out.Names.at(1).endsWith(u'1'));
    // The names must also differ, so that the two values can be told apart when they are bound by
    // name.
    EXPECT_NE(out.Names.at(0), out.Names.at(1));
    // The character after a marker without a name is read as text again: a
    // quote there opens a string whose colons are no markers.
    const TIBSQL::TConvertedSQL quoted =
        TIBSQL::ConvertNamedParams(QStringLiteral("select A from T where A = ?':no'\r\n"), true);
    EXPECT_EQ(quoted.Text, QStringLiteral("select A from T where A = ?':no'\r\n"));
    // There is one name, for the marker only; the colon inside ':no' adds none.
    EXPECT_EQ(quoted.Names.size(), 1);
}

// One case of identifier normalisation: the dialect, the raw name and the expected result.
struct TNormalizeCase {
    int dialect;
    QString name;
    QString expected;
};

TEST(NamedParameters, NormalizingIdentifiers)
{
    // In dialect 1 the quotes are kept and the text inside is upper-cased, and blanks and tabs
    // around a name are trimmed. In dialect 3 the quotes are stripped, a doubled quote becomes
    // one, and the case is kept. Unquoted names are upper-cased in both dialects.
    const TNormalizeCase cases[] = {
        {1, "old_autoid", "OLD_AUTOID"},
        {1, "  Extfile \t", "EXTFILE"},
        {1, "\"Mixed\"", "\"MIXED\""},
        {3, "\"Mixed\"", "Mixed"},
        {3, "\"say \"\"hi\"\"\"", "say \"hi\""},
        {3, "plain", "PLAIN"},
    };
    // The failure message names the dialect and the input, since the same quoted input is expected
    // to give different results in dialects 1 and 3.
    for (const TNormalizeCase& c : cases)
        EXPECT_EQ(TIBSQL::NormalizeIdentifier(c.dialect, c.name), c.expected)
            << "dialect " << c.dialect << ": " << c.name.toStdString();
}

} // namespace
