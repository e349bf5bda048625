// Text and the bytes of the code pages that have tables of their own (1252,
// the connection's for character set NONE, and Latin-1): ASCII stays as it
// is and every other character goes through the table, wherever it stands in
// the text. Paths are converted in groups of ASCII characters, so the cases
// put one other character at every place of texts of every short length.
#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/TCodePage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

struct TOther {
    int codePage;
    char byte;
    char16_t character;
};

// A text of `length` ASCII letters and digits with `other` at `at` (none when at is -1).
QByteArray Bytes(int length, int at, char other)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes += i == at ? other : "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    return bytes;
}

TEST(CodePage, ACharacterOutsideAsciiConvertsBothWaysAtEveryPlace)
{
    const TOther others[] = {
        {1252, '\x80', u'\u20ac'}, // the euro sign
        {1252, '\x81', u'\u0081'}, // undefined in 1252: kept as the control character
        {1252, '\xe9', u'\u00e9'},
        {1252, '\x9f', u'\u0178'},
        {28591, '\x80', u'\u0080'},
        {28591, '\xff', u'\u00ff'},
    };
    for (const TOther& other : others) {
        const TCodePage codePage(other.codePage);
        for (int length = 0; length <= 19; ++length) {
            for (int at = -1; at < length; ++at) {
                const QByteArray bytes = Bytes(length, at, other.byte);
                QString text = QString::fromLatin1(bytes);
                if (at >= 0)
                    text[at] = QChar(other.character);
                SCOPED_TRACE(testing::Message() << "code page " << other.codePage << ", " << length
                                                << " characters, other at " << at);

                EXPECT_EQ(codePage.Decode(bytes), text);
                std::vector<char16_t> into(static_cast<std::size_t>(length) + 1, u'#');
                EXPECT_EQ(codePage.DecodeInto(bytes.constData(), length, into.data(), length), length);
                EXPECT_EQ(QStringView(into.data(), length), text);
                EXPECT_EQ(into.back(), u'#') << "written beyond the room";

                EXPECT_EQ(codePage.Encode(text), bytes);
                QByteArray out(length + 1, '#');
                EXPECT_TRUE(codePage.EncodeInto(text, out.data()));
                EXPECT_EQ(out, bytes + '#');
            }
        }
    }
}

TEST(CodePage, DecodingIntoLessRoomStopsAtTheRoom)
{
    const TCodePage cp1252(1252);
    const QByteArray bytes = Bytes(17, 9, '\x80');
    for (int room = 0; room <= 17; ++room) {
        std::vector<char16_t> into(18, u'#');
        EXPECT_EQ(cp1252.DecodeInto(bytes.constData(), bytes.size(), into.data(), room), room);
        EXPECT_EQ(QStringView(into.data(), room), cp1252.Decode(bytes).left(room)) << room;
        EXPECT_EQ(into[static_cast<std::size_t>(room)], u'#') << room;
    }
}

TEST(CodePage, ACharacterTheCodePageLacksIsRefusedWhereverItStands)
{
    for (int codePage : {1252, 28591}) {
        const TCodePage table(codePage);
        for (int length = 1; length <= 19; ++length) {
            for (int at = 0; at < length; ++at) {
                QString text = QString::fromLatin1(Bytes(length, -1, 0));
                text[at] = QChar(u'\u0100'); // A with macron: in neither
                QByteArray out(length, '#');
                try {
                    table.EncodeInto(text, out.data());
                    ADD_FAILURE() << codePage << ": accepted at " << at << " of " << length;
                } catch (const EIBClientError& e) {
                    EXPECT_EQ(e.SQLCode(), ceCharacterNotInCodePage);
                    EXPECT_TRUE(e.Message().contains(QStringLiteral("U+0100"))) << e.Message().toStdString();
                }
                EXPECT_THROW(table.Encode(text), EIBClientError);
            }
        }
    }
}

TEST(CodePage, OnlyTheOneByteCodePagesEncodeIntoABuffer)
{
    const QString text = QStringLiteral("abc");
    QByteArray out(3, '#');
    for (int codePage : {0, 65001, 1250}) {
        EXPECT_FALSE(TCodePage(codePage).EncodeInto(text, out.data())) << codePage;
        EXPECT_EQ(out, QByteArray("###")) << codePage;
    }
    EXPECT_TRUE(TCodePage(20127).EncodeInto(text, out.data()));
    EXPECT_EQ(out, QByteArray("abc"));
}

} // namespace
